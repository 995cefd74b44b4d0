// A scene's cue sequence while it runs: the scene and its steps, how long each lasts, and where the
// run stands.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "common/json.hpp"
#include "playback/show_plan.hpp"

namespace pellora::playback {

struct CueRun {
  std::shared_ptr<const ShowPlan> plan;  // a run keeps the cues it was started with
  std::vector<const json::Value*> cues;  // the scene, then its steps
  std::vector<double> durations;         // each cue's fade and hold, in ms
  bool loop = false;
  std::size_t index = 0;
  std::optional<double> nextAt;  // when the next cue starts; nullopt once a "once" run is complete
  double cycle = 0;              // the sum of the durations
};

// The run of a scene of `plan` fired at t, or nullptr when the scene has no sequence.
std::unique_ptr<CueRun> startCueRun(std::shared_ptr<const ShowPlan> plan, const json::Value& scene, double t);

}  // namespace pellora::playback
