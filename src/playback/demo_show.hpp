// The demonstration show the browser's offline preview starts from: the sample show with seven more
// fixtures (among them two moving heads), a fixture layout of six groups, a furnished sanctuary map,
// and two scenes that run cue sequences, one of them also carried as a timeline. It lives with
// playback because that timeline is made by playing the sequence on the engine.
#pragma once

#include "common/json.hpp"

namespace pellora::playback {

// A fresh copy of the demonstration show.
json::Value demoShow();

}  // namespace pellora::playback
