// Show edits that remove a member keep the other members in their order, as the browser's delete
// does: the console and the interface must print the same edited show as the same text.
#include <gtest/gtest.h>

#include <string>

#include "common/json.hpp"
#include "show/patch.hpp"
#include "show/profile_edits.hpp"
#include "show/profiles.hpp"

namespace pellora::show {
namespace {

// Three one-channel fixtures, one scene that sets all three with a transition each, a USB output in
// the middle of the document.
json::Value show() {
  return json::parse(
      R"({"version": 1, "name": "Order", "universes": [{"id": 1, "name": "A"}, {"id": 2, "name": "B"}],
    "profiles": [{"id": "dim", "name": "Dim", "mode": "1 ch", "manufacturer": "G", "type": "dimmer",
                  "channels": [{"name": "Intensity", "role": "intensity", "default": 0}]}],
    "fixtures": [{"id": "a", "name": "A", "profileId": "dim", "universe": 1, "address": 1},
                 {"id": "b", "name": "B", "profileId": "dim", "universe": 1, "address": 2},
                 {"id": "c", "name": "C", "profileId": "dim", "universe": 1, "address": 3}],
    "usbOutput": {"universe": 2, "path": "COM3"},
    "scenes": [{"id": "s", "name": "S", "color": "blue", "fade": 0,
                "values": {"a": [1], "b": [2], "c": [3]},
                "channelTransitions": {"a": {"0": "snap"}, "b": {"0": "fade"}, "c": {"0": "snap"}}}],
    "outputs": [], "triggers": []})");
}

std::string keysOf(const json::Value& object) {
  std::string keys;
  for (const auto& entry : object.get_object()) keys += std::string(entry.key()) + " ";
  return keys;
}

TEST(EditKeyOrder, RemovingAFixtureKeepsTheOtherFixturesInOrder) {
  const json::Value edited = removeFixture(show(), "a");
  const json::Value& scene = edited.at("scenes").at(0);
  EXPECT_EQ(keysOf(scene.at("values")), "b c ");
  EXPECT_EQ(keysOf(scene.at("channelTransitions")), "b c ");
}

TEST(EditKeyOrder, RemovingAUniverseKeepsTheDocumentInOrder) {
  const json::Value edited = removeUniverse(show(), json::Value(2));
  EXPECT_EQ(keysOf(edited), "version name universes profiles fixtures scenes outputs triggers ");
}

TEST(EditKeyOrder, AProfileChangeThatDropsATransitionKeepsTheOthersInOrder) {
  // The new profile's only channel is a relay, which has no editable transition.
  const json::Value relay = json::parse(R"({"id": "dim", "name": "Relay", "mode": "1 ch", "manufacturer": "G",
    "type": "relay", "channels": [{"name": "Intensity", "role": "relay", "default": 0}]})");
  json::Value start = show();
  start.at("scenes").at(0).at("values") = json::parse(R"({"a": [0], "b": [255], "c": [0]})");
  start.at("fixtures").at(1).at("profileId") = "other";
  start.at("profiles").get_array().push_back(json::parse(R"({"id": "other", "name": "Other", "mode": "1 ch",
    "manufacturer": "G", "type": "dimmer", "channels": [{"name": "Intensity", "role": "intensity", "default": 0}]})"));
  const json::Value edited = replaceProfile(start, "dim", relay);
  EXPECT_EQ(keysOf(edited.at("scenes").at(0).at("channelTransitions")), "b ");
  start.at("scenes").at(0).at("channelTransitions") =
      json::parse(R"({"a": {"0": "snap"}, "b": {"0": "fade"}, "c": {"0": "snap"}, "d": {}})");
  start.at("fixtures")
      .get_array()
      .push_back(
          json::parse(R"({"id": "d", "name": "D", "profileId": "other", "universe": 1, "address": 4})"));
  const json::Value again = replaceProfile(start, "dim", relay);
  EXPECT_EQ(keysOf(again.at("scenes").at(0).at("channelTransitions")), "b d ");
}

}  // namespace
}  // namespace pellora::show
