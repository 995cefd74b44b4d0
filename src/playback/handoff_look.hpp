// The look carried across an update restart (the update hand-over): the scene, master, blackout and
// the levels and pixels at the moment the old console let go, as JSON the supervisor relays.
#pragma once

#include <optional>
#include <string>

#include "common/json.hpp"
#include "playback/show_plan.hpp"
#include "show/pixel_controllers.hpp"

namespace pellora::playback {

struct HandoffLook {
  std::optional<std::string> activeId;
  int master = 100;
  bool blackout = false;
  LevelMap target;
  show::PixelLook pixelTarget;
};

json::Value handoffLookToJson(const HandoffLook& look);
// Reads a look written by handoffLookToJson; anything malformed reads as its default.
HandoffLook handoffLookFromJson(const json::Value& value);

}  // namespace pellora::playback
