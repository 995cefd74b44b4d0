// The timeline editor's two conversions between a cue scene and a timeline scene. A cue sequence
// becomes a timeline by playing it once on a copy of the playback engine with a simulated clock and
// keying every channel at the moments its look can change; a timeline becomes cues by reading its
// look at each key time and fading between those looks. Both return a new scene and leave the show
// alone; the browser runs the same rules.
#pragma once

#include <cstddef>

#include "common/json.hpp"

namespace pellora::playback {

inline constexpr std::size_t kMaxConvertedCues = 128;

// The scene with a `timeline` made from its sequence played once, and without a `sequence`. Throws
// UserError when the sequence runs longer than 24 hours.
json::Value sequenceToTimeline(const json::Value& show, const json::Value& scene);

// The scene with a "once" `sequence` fading between its timeline's looks, and without a `timeline`.
// Throws UserError when the timeline has no keyframes or needs more than 128 cues.
json::Value timelineToSequence(const json::Value& show, const json::Value& scene);

}  // namespace pellora::playback
