// The timeline check comes with the timeline evaluation. Until it lands, a scene's `timeline` is
// accepted as it is; this definition is removed when timelines.cpp provides the full check.
#include "show/timelines.hpp"

namespace pellora::show {

void validateTimeline(const json::Value& /*show*/, const json::Value& /*timeline*/) {}

}  // namespace pellora::show
