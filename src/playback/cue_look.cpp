/*
 * Picks the effects that apply to a cue and builds its look from them. A timeline's effects come
 * first, the cue's own are the fallback, and without either only the static levels are painted.
 */
#include "playback/cue_look.hpp"

namespace pellora::playback {

CueLook prepareCueLook(const json::Value& show, const json::Value& cue) {
  CueLook look;
  const json::Value* pixels = json::member(cue, "pixels");
  // Static, so the reference taken below stays valid when the cue has no pixels.
  static const json::Value noPixels = json::Object();
  const json::Value& levels = pixels ? *pixels : noPixels;
  const json::Value* effects = nullptr;
  if (const json::Value* timeline = json::member(cue, "timeline")) {
    const json::Value* timed = json::member(*timeline, "pixelEffects");
    if (timed && timed->is_array() && !timed->get_array().empty()) {
      effects = timed;
      const json::Value* duration = json::member(*timeline, "duration");
      // Read only together with timeline effects; otherwise the duration stays infinite.
      if (duration && json::isNumber(*duration)) look.duration = json::toNumber(*duration);
    }
  }
  if (!effects) {
    const json::Value* own = json::member(cue, "pixelEffects");
    if (own && own->is_array() && !own->get_array().empty()) effects = own;
  }
  if (effects) {
    look.effects = show::createPixelRenderer(show, levels, *effects);
    // The renderer has already painted the static levels as its base, so they are not painted
    // twice.
    look.target = look.effects->base();
  } else {
    look.target = show::paintPixelLook(show::pixelControllersOf(show), levels);
  }
  return look;
}

}  // namespace pellora::playback
