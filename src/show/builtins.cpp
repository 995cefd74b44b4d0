/*
 * Builds the built-in fixture profiles and the sample show as JSON. Small helpers make channels,
 * profiles and level lists, and two constant tables hold the sample's fixtures and scenes.
 * `sampleShow` starts from the empty show, picks the profiles it needs from `builtinProfiles` and
 * expands the tables into fixtures and scenes. The parts are tied together by ids and by channel
 * order: a fixture names its profile, and a scene's levels follow the channels of that profile.
 */
#include "show/builtins.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "show/profiles.hpp"
#include "show/show_document.hpp"

namespace pellora::show {

namespace {

// A channel named after its role's label unless given a name of its own.
json::Value channel(std::string_view role, std::string_view name = {}, std::int64_t level = 0) {
  json::Object out;
  // A role not found in the list leaves the name empty.
  if (name.empty()) {
    for (const Label& entry : channelRoles()) {
      if (entry.id == role) name = entry.label;
    }
  }
  out["name"] = name;
  out["role"] = role;
  out["default"] = level;
  return out;
}

json::Value profile(std::string_view id, std::string_view name, std::string_view type,
                    std::initializer_list<json::Value> channels) {
  json::Object out;
  out["id"] = id;
  out["name"] = name;
  // Derived from the channel list, so it can't drift from it: five channels give `5 ch`.
  out["mode"] = std::to_string(channels.size()) + " ch";
  out["manufacturer"] = "Generic";
  out["type"] = type;
  out["channels"] = json::Array(channels.begin(), channels.end());
  return out;
}

// The default of 255 lies in the Open range, 240 to 255, and the blackout level 0 in Closed, 0 to
// 15. Levels from 16 to 239 belong to no named range.
json::Value shutter() {
  json::Object out = channel("shutter", {}, 255).get_object();
  out["blackout"] = 0;
  json::Object closed;
  closed["name"] = "Closed";
  closed["min"] = 0;
  closed["max"] = 15;
  json::Object open;
  open["name"] = "Open";
  open["min"] = 240;
  open["max"] = 255;
  out["ranges"] = json::Array{json::Value(std::move(closed)), json::Value(std::move(open))};
  return out;
}

// One row of the sample patch; `profileId` has to name a profile that `sampleShow` keeps.
struct SampleFixture {
  std::string_view id;
  std::string_view name;
  std::string_view profileId;
  int universe;
  int address;
};

// Start addresses leave room for the channels of each profile: `wash-l` has five and fills 1 to 5,
// and `wash-r` starts at 9. `key-l` at 17 has a single channel before `key-r` at 18. Moving a
// fixture or giving it a larger profile means checking for overlap within its universe.
// `sampleShow` spells these ids out again for the scene values, so a rename has to be made there
// too.
constexpr std::array<SampleFixture, 8> kSampleFixtures = {{
    {"wash-l", "Stage Wash L", "generic-rgbw", 1, 1},
    {"wash-r", "Stage Wash R", "generic-rgbw", 1, 9},
    {"key-l", "Key Light L", "generic-dimmer", 1, 17},
    {"key-r", "Key Light R", "generic-dimmer", 1, 18},
    {"back", "Back Light", "generic-rgbw", 1, 25},
    {"house", "House Lights", "generic-dimmer", 1, 33},
    {"bar-l", "LED Bar L", "generic-bar", 2, 1},
    {"bar-r", "LED Bar R", "generic-bar", 2, 9},
}};

using Five = std::array<int, 5>;

// Both washes share one look, both key lights one level and both bars one look.
struct SampleScene {
  std::string_view id;
  std::string_view name;
  double fade;
  std::string_view color;
  // The order has to match the channel order of `generic-rgbw`, because the numbers are written
  // out by position. `bars` follows `generic-bar` in the same way, with amber last.
  Five washes;  // intensity, red, green, blue, white
  int keys;
  Five back;  // intensity, red, green, blue, white
  int house;
  Five bars;  // intensity, red, green, blue, amber
};

// Levels use the 0 to 255 range. In `house-up`, for example, the house lights get 255 and both key
// lights 72.
constexpr std::array<SampleScene, 8> kSampleScenes = {{
    {"walk-in",
     "Walk In",
     3,
     "violet",
     {108, 100, 53, 212, 38},
     92,
     {93, 129, 64, 243, 12},
     180,
     {137, 116, 44, 255, 0}},
    {"worship",
     "Worship",
     2,
     "blue",
     {212, 30, 100, 255, 0},
     128,
     {210, 60, 60, 255, 0},
     35,
     {165, 37, 75, 255, 0}},
    {"message",
     "Message",
     1.5,
     "amber",
     {162, 255, 182, 70, 165},
     231,
     {93, 244, 100, 30, 38},
     85,
     {82, 37, 0, 0, 215}},
    {"prayer",
     "Prayer",
     4,
     "rose",
     {69, 255, 76, 168, 20},
     73,
     {83, 238, 72, 167, 0},
     27,
     {53, 222, 52, 152, 0}},
    {"communion",
     "Communion",
     3,
     "teal",
     {98, 32, 224, 191, 24},
     110,
     {78, 63, 247, 163, 0},
     51,
     {96, 43, 246, 169, 0}},
    {"baptism",
     "Baptism",
     2,
     "ice",
     {192, 125, 178, 230, 175},
     186,
     {160, 83, 155, 229, 210},
     86,
     {162, 97, 142, 247, 0}},
    {"house-up",
     "House Up",
     2,
     "amber",
     {52, 237, 183, 107, 194},
     72,
     {56, 243, 167, 61, 152},
     255,
     {46, 142, 30, 0, 241}},
    {"walk-out",
     "Walk Out",
     5,
     "violet",
     {71, 157, 58, 230, 18},
     56,
     {77, 137, 91, 241, 0},
     201,
     {111, 171, 83, 255, 0}},
}};

// Also chosen for a braced single value such as `levels({entry.keys})`, which gives a list of one,
// as an `initializer_list` is a better match for braces than the array overload.
json::Value levels(std::initializer_list<int> list) {
  json::Array out;
  for (int level : list) out.emplace_back(level);
  return out;
}

// The braces select the overload above, so this does not call itself.
json::Value levels(const Five& five) {
  return levels({five[0], five[1], five[2], five[3], five[4]});
}

json::Value universe(int id, std::string_view name) {
  json::Object out;
  out["id"] = id;
  out["name"] = name;
  return out;
}

}  // namespace

json::Array builtinProfiles() {
  json::Value dimmer = genericDimmerProfile(json::Value(1));
  // Built by the same function as the single dimmer and then renamed.
  json::Value dimmerPack = genericDimmerProfile(json::Value(4));
  dimmerPack.get_object()["name"] = "4-Channel Dimmer Pack";
  // Two channels with the same role, like the two whites of `generic-tunable`, get names of their
  // own, since both would otherwise carry the role's label. Pan and tilt default to 127, about the
  // middle of their range. The ids are referred to by the sample show, so changing one breaks that
  // link.
  return json::Array{
      profile("generic-rgbw", "LED Wash RGBW", "wash",
              {channel("intensity"), channel("red"), channel("green"), channel("blue"), channel("white")}),
      profile("generic-rgb", "LED Wash RGB", "wash", {channel("red"), channel("green"), channel("blue")}),
      std::move(dimmer),
      profile("generic-tunable", "Warm / Cool White", "wash",
              {channel("intensity"), channel("white", "Warm White"), channel("white", "Cool White")}),
      profile("generic-bar", "LED Bar RGBA", "bar",
              {channel("intensity"), channel("red"), channel("green"), channel("blue"), channel("amber")}),
      profile("generic-mover", "RGBW Moving Head", "mover",
              {channel("pan", {}, 127), channel("tilt", {}, 127), channel("speed", "Movement Speed"),
               channel("intensity"), shutter(), channel("red"), channel("green"), channel("blue"),
               channel("white")}),
      profile("generic-rgbwauv", "LED Wash RGBWA+UV", "wash",
              {channel("intensity"), channel("red"), channel("green"), channel("blue"), channel("white"),
               channel("amber"), channel("uv")}),
      std::move(dimmerPack),
  };
}

json::Value sampleShow() {
  // Members not assigned below keep the values of the empty show. `document` refers into `show`,
  // so filling it fills the value returned at the end.
  json::Value show = emptyShow();
  json::Object& document = show.get_object();
  document["name"] = "Sunday Service";
  document["universes"] = json::Array{universe(1, "Stage & house"), universe(2, "Accent fixtures")};

  json::Array profiles;
  for (json::Value& candidate : builtinProfiles()) {
    // A view into the candidate's own string, so it must not be used once the candidate has been
    // moved.
    const std::string_view id = candidate.at("id").get_string();
    // Keeps three of the eight built-in profiles, those named in `kSampleFixtures`. A sample
    // fixture with another profile needs its id added here.
    if (id == "generic-rgbw" || id == "generic-dimmer" || id == "generic-bar") {
      profiles.push_back(std::move(candidate));
    }
  }
  document["profiles"] = std::move(profiles);

  json::Array fixtures;
  for (const SampleFixture& entry : kSampleFixtures) {
    json::Object fixture;
    fixture["id"] = entry.id;
    fixture["name"] = entry.name;
    fixture["profileId"] = entry.profileId;
    fixture["universe"] = entry.universe;
    fixture["address"] = entry.address;
    fixtures.emplace_back(std::move(fixture));
  }
  document["fixtures"] = std::move(fixtures);

  json::Array scenes;
  for (const SampleScene& entry : kSampleScenes) {
    // Keyed by fixture id, with one level per channel of that fixture's profile: five for washes,
    // back light and bars, one for the dimmers. In `walk-in`, `key-l` and `key-r` both become
    // `[92]` and `house` becomes `[180]`.
    json::Object values;
    values["wash-l"] = levels(entry.washes);
    values["wash-r"] = levels(entry.washes);
    values["key-l"] = levels({entry.keys});
    values["key-r"] = levels({entry.keys});
    values["back"] = levels(entry.back);
    values["house"] = levels({entry.house});
    values["bar-l"] = levels(entry.bars);
    values["bar-r"] = levels(entry.bars);
    json::Object scene;
    scene["id"] = entry.id;
    scene["name"] = entry.name;
    scene["color"] = entry.color;
    scene["fade"] = entry.fade;
    scene["values"] = std::move(values);
    scenes.emplace_back(std::move(scene));
  }
  document["scenes"] = std::move(scenes);
  return show;
}

}  // namespace pellora::show
