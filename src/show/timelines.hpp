// Scene timelines: keyframe tracks per fixture channel, timed pixel effects and a media track; the look
// of a timeline at any playhead time, the keyframe edit of the timeline editor, and the media files a
// show needs. The browser evaluates and edits timelines by the same rules, so the arithmetic below
// runs in the same order as in JavaScript.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/json.hpp"
#include "show/show_index.hpp"

namespace pellora::show {

inline constexpr std::int64_t kMaxTimelineDuration = 86'400'000;  // 24 hours, in ms
inline constexpr std::size_t kMaxTimelineTracks = 262'144;        // 512 fixtures x 512 channels
inline constexpr std::int64_t kNewTimelineDuration = 30'000;

// {"duration": 30000, "tracks": []}
json::Value newTimeline();

// The timeline check of a scene, run after its cues; throws UserError with the first failure. The
// index form lets the whole-show check share one index over all scenes.
void validateTimeline(const json::Value& show, const json::Value& timeline);
void validateTimeline(const ShowIndex& index, const json::Value& timeline);

// The look of a scene's timeline at one playhead time.
struct TimelineLevels {
  // Fixture ID -> level array: the scene's `values` with every fixture the timeline controls replaced.
  json::Object values;
  // Fixture ID -> the channel indices the timeline controls at that time (fine slots included),
  // ascending; fixtures without controlled channels are absent. This is an audition's `channels`.
  json::Object keyed;
  // Set only when released keys apply: `values` with the released keys' levels written in, for the
  // editor's faders (never for output).
  std::optional<json::Object> editorValues;
};

// `beforeKey` evaluates with keys strictly before `time`: the look just before a key lands. Never
// throws; tracks of fixtures that are not in the show, and tracks naming no channel, are skipped.
TimelineLevels timelineLevels(const json::Value& show, const json::Value& scene, double time,
                              bool beforeKey = false);

// One keyframe edit of the timeline editor.
struct KeyEdit {
  std::string fixture;
  std::size_t slot = 0;
  std::int64_t time = 0;
  std::optional<std::uint64_t> value;  // nullopt deletes the key
  std::optional<std::int64_t> from;    // the time of the key being moved; nullopt means `time`
  std::optional<bool> released;        // nullopt: a moved key keeps its flag, a new level clears it
};

struct KeyEditResult {
  json::Value timeline;  // the timeline itself when nothing changed
  bool changed = false;
};

// Applies the edits in order. A new track starts released, so keying one channel never takes the
// rest of its fixture's look away from the live output before the first key.
KeyEditResult editKeys(const json::Value& timeline, std::span<const KeyEdit> edits);

// The distinct media tracks of all scene timelines, one per `id`, in the order each `id` first occurs,
// each carrying its last occurrence's record.
json::Array timelineMusic(const json::Value& show);

}  // namespace pellora::show
