// What a new booth ships with: a small set of generic fixture profiles and the sample show "Sunday
// Service", so that playback can be demonstrated before anything is patched. Each call builds a new
// document; callers may change what they get without touching anyone else's copy.
#pragma once

#include "common/json.hpp"

namespace pellora::show {

// The eight generic profiles, in the order the profile library lists them.
json::Array builtinProfiles();

// The sample show: two universes, three of the built-in profiles, eight fixtures and eight scenes.
json::Value sampleShow();

}  // namespace pellora::show
