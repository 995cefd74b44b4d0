/*
 * Lays out a scene's sequence as parallel lists of cues and durations, with the scene itself as
 * cue 0, and works out when cue 1 is due.
 */
#include "playback/cue_run.hpp"

#include "show/scenes.hpp"

namespace pellora::playback {

std::unique_ptr<CueRun> startCueRun(std::shared_ptr<const ShowPlan> plan, const json::Value& scene,
                                    double t) {
  const json::Value* sequence = json::member(scene, "sequence");
  if (!sequence || !sequence->is_object()) return nullptr;
  auto run = std::make_unique<CueRun>();
  run->plan = std::move(plan);
  // These pointers lead into the plan's document, so `scene` must belong to `plan`; the run's
  // share of the plan keeps them valid.
  run->cues.push_back(&scene);
  run->durations.push_back(
      static_cast<double>(show::cueDuration(scene, json::numberField(*sequence, "firstHold").value_or(0))));
  for (const json::Value& step : json::listField(*sequence, "steps")) {
    run->cues.push_back(&step);
    run->durations.push_back(
        static_cast<double>(show::cueDuration(step, json::numberField(step, "hold").value_or(0))));
  }
  for (const double duration : run->durations) run->cycle += duration;
  // A loop that takes no time would replay without end; a checked show cannot hold one.
  run->loop = json::stringField(*sequence, "mode") == "loop" && run->cycle > 0;
  // Cue 0 starts at t: fired at 1000 with a first duration of 5000, the run moves on at 6000.
  run->nextAt = t + run->durations[0];
  return run;
}

}  // namespace pellora::playback
