/*
 * Does nothing: construction and destruction leave the system's timers untouched.
 */
#include "platform/fine_timers.hpp"

namespace pellora::platform {

FineTimers::FineTimers() = default;
FineTimers::~FineTimers() = default;

}  // namespace pellora::platform
