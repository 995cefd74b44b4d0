#include "playback/cue_look.hpp"

namespace pellora::playback {

namespace {

const json::Value* memberOf(const json::Value& object, std::string_view key) {
  return object.is_object() ? json::member(object, key) : nullptr;
}

const json::Value& emptyObject() {
  static const json::Value value = json::Object();
  return value;
}

}  // namespace

CueLook prepareCueLook(const json::Value& show, const json::Value& cue) {
  CueLook look;
  const json::Value* pixels = memberOf(cue, "pixels");
  const json::Value& levels = pixels ? *pixels : emptyObject();
  const json::Value* effects = nullptr;
  if (const json::Value* timeline = memberOf(cue, "timeline")) {
    const json::Value* timed = memberOf(*timeline, "pixelEffects");
    if (timed && timed->is_array() && !timed->get_array().empty()) {
      effects = timed;
      const json::Value* duration = memberOf(*timeline, "duration");
      if (duration && json::isNumber(*duration)) look.duration = json::toNumber(*duration);
    }
  }
  if (!effects) {
    const json::Value* own = memberOf(cue, "pixelEffects");
    if (own && own->is_array() && !own->get_array().empty()) effects = own;
  }
  if (effects) {
    look.effects = show::createPixelRenderer(show, levels, *effects);
    look.target = look.effects->base();
  } else {
    look.target = show::paintPixelLook(show::pixelControllersOf(show), levels);
  }
  return look;
}

}  // namespace pellora::playback
