/*
 * Writes a look as JSON and reads it back, with levels as arrays per fixture and pixel bytes as
 * base64 text per controller. Reading checks each field by itself, so one bad field costs only
 * that field and the rest of the look is still restored.
 */
#include "playback/handoff_look.hpp"

#include "common/base64.hpp"
#include "show/fixture_levels.hpp"

namespace pellora::playback {

json::Value handoffLookToJson(const HandoffLook& look) {
  json::Object target;
  for (const auto& [id, levels] : look.target) target[id] = show::levelsJson(levels);
  json::Object pixels;
  for (const auto& [id, bytes] : look.pixelTarget) pixels[id] = base64::encode(bytes);
  return json::Object{{"activeId", look.activeId ? json::Value(*look.activeId) : json::Value(nullptr)},
                      {"master", look.master},
                      {"blackout", look.blackout},
                      {"target", std::move(target)},
                      {"pixelTarget", std::move(pixels)}};
}

HandoffLook handoffLookFromJson(const json::Value& value) {
  HandoffLook look;
  if (const json::Value* id = json::member(value, "activeId")) {
    // The null written for no active scene is not a string, so it leaves activeId empty.
    if (const auto text = json::stringOf(*id)) look.activeId = std::string(*text);
  }
  if (const json::Value* master = json::member(value, "master"); master && json::isWholeIn(*master, 0, 100)) {
    look.master = static_cast<int>(json::toNumber(*master));
  }
  if (const json::Value* blackout = json::member(value, "blackout"); blackout && blackout->is_bool()) {
    look.blackout = blackout->get_bool();
  }
  if (const json::Value* target = json::member(value, "target"); target && target->is_object()) {
    for (const auto& entry : target->get_object()) {
      if (!entry.value().is_array()) continue;
      Levels levels;
      // One bad level drops the whole fixture, since a gap would shift the channels after it: [10,
      // 300, 20] stores 10, fails at 300 and is then left out.
      bool valid = true;
      for (const json::Value& level : entry.value().get_array()) {
        valid = valid && json::isWholeIn(level, 0, 255);
        if (valid) levels.push_back(static_cast<std::uint8_t>(json::toNumber(level)));
      }
      if (valid) look.target.emplace(std::string(entry.key()), std::move(levels));
    }
  }
  if (const json::Value* pixels = json::member(value, "pixelTarget"); pixels && pixels->is_object()) {
    for (const auto& entry : pixels->get_object()) {
      const auto text = json::stringOf(entry.value());
      // A value that is not text, or does not decode, leaves its controller out instead of adding
      // an empty one.
      if (auto bytes = text ? base64::decode(*text) : std::nullopt) {
        look.pixelTarget.emplace(std::string(entry.key()), std::move(*bytes));
      }
    }
  }
  return look;
}

}  // namespace pellora::playback
