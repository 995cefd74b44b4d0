// Scene timelines: keyframe tracks per fixture channel, timed pixel effects and a media track.
#pragma once

#include "common/json.hpp"

namespace pellora::show {

// The timeline check of a scene, run after its cues; throws UserError.
void validateTimeline(const json::Value& show, const json::Value& timeline);

}  // namespace pellora::show
