// A cue's pixel look: its static pixel levels painted onto the show's controllers and its effects
// prepared for rendering. Preparing a large look takes milliseconds (every covered pixel's place in
// every effect), and it depends only on the show and the cue, never on what is playing, so the
// console works it out before it locks the engine and hands it over; the output threads never wait
// for it.
#pragma once

#include <limits>
#include <memory>
#include <optional>

#include "common/json.hpp"
#include "playback/show_plan.hpp"
#include "show/pixel_render.hpp"

namespace pellora::playback {

struct CueLook {
  show::PixelLook target;                                     // the cue's static pixels
  std::optional<show::PixelRenderer> effects;                 // when the cue has effects
  double duration = std::numeric_limits<double>::infinity();  // a timeline's; its effects hold after
};

// `cue` is a scene or sequence step; its look painted on `show`'s controllers and strips.
CueLook prepareCueLook(const json::Value& show, const json::Value& cue);

// A cue to prepare: the plan whose controllers it is painted on, and the cue in the plan that holds it
// (a running sequence keeps the plan it was started with).
struct CueRef {
  std::shared_ptr<const ShowPlan> painted;
  std::shared_ptr<const ShowPlan> owner;
  const json::Value* cue = nullptr;

  bool operator==(const CueRef& other) const {
    return cue == other.cue && painted->document() == other.painted->document();
  }
};

}  // namespace pellora::playback
