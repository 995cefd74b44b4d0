/*
 * Builds the demo document by enlarging the sample show. The extra fixtures, groups and map come
 * from the tables below, and each scene then gets levels for the added fixtures. Two scenes
 * finally receive cue sequences, and one of them also a timeline computed from its sequence. That
 * order matters: the steps start from scene levels that must already cover the added fixtures.
 */
#include "playback/demo_show.hpp"

#include <array>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "playback/cue_timeline.hpp"
#include "show/builtins.hpp"
#include "show/map_default.hpp"

namespace pellora::playback {

namespace {

struct MoreFixture {
  std::string_view id;
  std::string_view name;
  std::string_view profileId;
  int universe;
  int address;
};

// Addresses leave room for each fixture's levels: back-l has five from 51 to 55, so back-r starts
// at 56, and mover-l has nine from 17 to 25, clear of mover-r at 33.
constexpr std::array<MoreFixture, 7> kMoreFixtures = {{
    {"wash-c", "Stage Wash Center", "generic-rgbw", 1, 41},
    {"key-c", "Lectern Key", "generic-dimmer", 1, 49},
    {"house-f", "House Lights Front", "generic-dimmer", 1, 50},
    {"back-l", "Back Light L", "generic-rgbw", 1, 51},
    {"back-r", "Back Light R", "generic-rgbw", 1, 56},
    {"mover-l", "Moving Head L", "generic-mover", 2, 17},
    {"mover-r", "Moving Head R", "generic-mover", 2, 33},
}};

struct Group {
  std::string_view id;
  std::string_view name;
  std::initializer_list<std::string_view> members;
};

// Members are fixture ids, from the sample show or from kMoreFixtures. Together the groups name
// the same 15 fixtures that kPlacements positions, so a new fixture belongs in both tables.
const std::array<Group, 6> kGroups = {{
    {"stage-washes", "Stage Wash", {"wash-l", "wash-c", "wash-r"}},
    {"key-lights", "Front Light", {"key-l", "key-c", "key-r"}},
    {"back-lights", "Back Light", {"back-l", "back", "back-r"}},
    {"house-lights", "House Lights", {"house-f", "house"}},
    {"led-bars", "LED Bars", {"bar-l", "bar-r"}},
    {"moving-heads", "Moving Heads", {"mover-l", "mover-r"}},
}};

// Room sizes and heights are in feet; positions in the tables below are percentages of the width
// and depth.
constexpr double kRoomWidth = 78;
constexpr double kRoomDepth = 92;
constexpr double kCeiling = 22;
constexpr double kTargetFt = 2;

// Fixture -> position and elevation, and the point it aims at in percent (none for the house lights,
// which light straight down).
struct Placement {
  std::string_view id;
  double x;
  double y;
  double elevationFt;
  std::optional<std::pair<double, double>> aim;
};

const std::array<Placement, 15> kPlacements = {{
    {"wash-l", 24, 34, 19, std::pair{24.0, 19.0}},
    {"wash-c", 50, 34, 19, std::pair{50.0, 19.0}},
    {"wash-r", 76, 34, 19, std::pair{76.0, 19.0}},
    {"key-l", 31, 46, 17, std::pair{34.0, 22.0}},
    {"key-c", 50, 46, 17, std::pair{50.0, 24.0}},
    {"key-r", 69, 46, 17, std::pair{66.0, 22.0}},
    {"back-l", 22, 11, 18, std::pair{31.0, 23.0}},
    {"back", 50, 11, 18, std::pair{50.0, 23.0}},
    {"back-r", 78, 11, 18, std::pair{69.0, 23.0}},
    {"mover-l", 16, 17, 16, std::pair{36.0, 29.0}},
    {"mover-r", 84, 17, 16, std::pair{64.0, 29.0}},
    {"bar-l", 13, 20, 2, std::pair{20.0, 14.0}},
    {"bar-r", 87, 20, 2, std::pair{80.0, 14.0}},
    {"house-f", 50, 61, 20, std::nullopt},
    {"house", 50, 81, 20, std::nullopt},
}};

json::Value levels(std::initializer_list<int> list) {
  json::Array out;
  for (const int level : list) out.emplace_back(level);
  return out;
}

// A moving head's levels: pan, tilt, speed, intensity, shutter, red, green, blue, white.
json::Value mover(int pan, int tilt, std::array<int, 5> look) {
  return levels({pan, tilt, 0, look[0], 255, look[1], look[2], look[3], look[4]});
}

// The at calls throw when the fixture or the index is missing, so a changed sample show fails here
// instead of giving wrong levels.
int level(const json::Object& values, std::string_view id, std::size_t index) {
  return static_cast<int>(json::toNumber(values.at(id).as_array().at(index)));
}

// Derives the added fixtures' levels from those the scene already has, so it must hold wash-l,
// key-l, house and back, the last with at least five levels. The moving heads take their colours
// from back's levels 1 to 4 and are lit only in the worship and baptism scenes; elsewhere they
// keep position and colour at intensity 0.
void addMoreFixtures(json::Object& values, std::string_view sceneId) {
  const int intensity = sceneId == "worship" || sceneId == "baptism" ? 148 : 0;
  const std::array<int, 5> look = {intensity, level(values, "back", 1), level(values, "back", 2),
                                   level(values, "back", 3), level(values, "back", 4)};
  values["wash-c"] = values.at("wash-l");
  // The lectern key follows key-l, except in the message scene, where it is set to 244.
  values["key-c"] = levels({sceneId == "message" ? 244 : level(values, "key-l", 0)});
  values["house-f"] = values.at("house");
  values["back-l"] = values.at("back");
  values["back-r"] = values.at("back");
  values["mover-l"] = mover(100, 108, look);
  values["mover-r"] = mover(155, 108, look);
}

json::Value component(std::string_view id, std::string_view type, std::string_view name, double x, double y,
                      double width, double height, double baseFt, std::optional<double> tallFt) {
  json::Object out{{"id", id}, {"type", type},   {"name", name},     {"x", x},
                   {"y", y},   {"width", width}, {"height", height}, {"baseFt", baseFt}};
  // Left out when no height is given, as for the two trusses, so the field is absent and not zero.
  if (tallFt) out["tallFt"] = *tallFt;
  return out;
}

// Takes only the components of the sample show's default map and sets the room and fixture
// placements itself. The stage is made 2 feet tall, the same height as the lectern's base and as
// the point the lights aim at.
json::Value sanctuaryMap() {
  json::Value base = show::defaultMap(show::sampleShow());
  json::Array components = base.at("components").as_array();
  for (json::Value& entry : components) {
    if (json::stringField(entry, "id") == "stage") entry.as_object()["tallFt"] = 2;
  }
  components.push_back(component("front-truss", "truss", "Front Truss", 50, 34, 60, 4, 19, std::nullopt));
  components.push_back(component("back-truss", "truss", "Back Truss", 50, 11, 66, 4, 18, std::nullopt));
  components.push_back(component("stage-screen", "screen", "Screen", 50, 7, 26, 5, 5, 9));
  components.push_back(component("stage-lectern", "lectern", "Lectern", 50, 24, 5, 4, 2, 3.5));

  json::Object fixtures;
  for (const Placement& entry : kPlacements) {
    json::Object placement{{"x", entry.x}, {"y", entry.y}, {"elevationFt", entry.elevationFt}};
    if (entry.aim) {
      // The aim is stored as an offset from the fixture in feet, not as a place in the room. For
      // key-l this gives (34 - 31) * 78 / 100 = 2.34 across and (22 - 46) * 92 / 100 = -22.08 in
      // depth.
      placement["aimX"] = (entry.aim->first - entry.x) * kRoomWidth / 100;
      placement["aimY"] = (entry.aim->second - entry.y) * kRoomDepth / 100;
      placement["targetMode"] = "manual";
      placement["targetFt"] = kTargetFt;
    }
    fixtures[entry.id] = std::move(placement);
  }
  return json::Object{
      {"room", json::Object{{"width", kRoomWidth}, {"depth", kRoomDepth}, {"ceilingFt", kCeiling}}},
      {"defaultBoothId", "booth"},
      {"components", std::move(components)},
      {"fixtures", std::move(fixtures)},
  };
}

// Returns a reference into the show, so the scenes array must not grow or be replaced while a
// caller holds it.
json::Object& sceneById(json::Value& show, std::string_view id) {
  for (json::Value& scene : show.at("scenes").as_array()) {
    if (json::stringField(scene, "id") == id) return scene.as_object();
  }
  throw std::logic_error("the sample show lost a scene");
}

// A step that starts from the scene's levels and changes some of them.
json::Value step(const json::Object& scene, double fade, double hold,
                 std::initializer_list<std::pair<std::string_view, json::Value>> changes) {
  // Each change replaces a fixture's whole level list. Steps build on the scene and not on the
  // step before: back-r, changed in the first worship step, is back at its scene levels in the
  // second.
  json::Object values = scene.at("values").as_object();
  for (const auto& [id, change] : changes) values[id] = change;
  return json::Object{{"fade", fade}, {"hold", hold}, {"values", std::move(values)}};
}

}  // namespace

json::Value demoShow() {
  json::Value show = show::sampleShow();
  json::Object& document = show.as_object();
  for (const json::Value& profile : show::builtinProfiles()) {
    // The added moving heads refer to this profile, so it has to be in the document as well.
    if (json::stringField(profile, "id") == "generic-mover")
      document.at("profiles").as_array().push_back(profile);
  }
  json::Array& fixtures = document.at("fixtures").as_array();
  for (const MoreFixture& entry : kMoreFixtures) {
    fixtures.emplace_back(json::Object{{"id", entry.id},
                                       {"name", entry.name},
                                       {"profileId", entry.profileId},
                                       {"universe", entry.universe},
                                       {"address", entry.address}});
  }
  json::Array layout;
  for (const Group& group : kGroups) {
    json::Array members;
    for (const std::string_view member : group.members) members.emplace_back(member);
    layout.emplace_back(
        json::Object{{"id", group.id}, {"name", group.name}, {"members", std::move(members)}});
  }
  document["fixtureLayout"] = std::move(layout);
  document["sanctuaryMap"] = sanctuaryMap();
  // Must run before the steps are built, because step copies the scene's values.
  for (json::Value& scene : document.at("scenes").as_array()) {
    addMoreFixtures(scene.as_object().at("values").as_object(), json::stringField(scene, "id").value_or(""));
  }

  json::Object& worship = sceneById(show, "worship");
  worship["fade"] = 1.2;
  json::Array worshipSteps{
      step(worship, 1.4, 1.2,
           {{"wash-l", levels({235, 188, 35, 255, 0})},
            {"wash-c", levels({216, 67, 30, 247, 12})},
            {"back-r", levels({240, 222, 42, 138, 0})},
            {"mover-l", mover(154, 120, {190, 138, 55, 255, 0})},
            {"mover-r", mover(101, 120, {190, 45, 110, 255, 0})}}),
      step(worship, 1.5, 1,
           {{"wash-l", levels({187, 15, 120, 240, 32})},
            {"wash-c", levels({195, 38, 77, 255, 40})},
            {"wash-r", levels({195, 41, 151, 244, 9})},
            {"back", levels({221, 50, 170, 255, 48})},
            {"mover-l", mover(107, 110, {126, 20, 132, 255, 25})},
            {"mover-r", mover(147, 110, {126, 20, 132, 255, 25})}}),
  };
  worship["sequence"] =
      json::Object{{"mode", "once"}, {"firstHold", 1.3}, {"steps", std::move(worshipSteps)}};
  // Computed last, once the fade and the sequence are set, so that it follows the same timing.
  // Only the timeline is taken from the converted scene, and the sequence stays beside it.
  worship["timeline"] = sequenceToTimeline(show, json::Value(worship)).at("timeline");

  json::Object& walkOut = sceneById(show, "walk-out");
  walkOut["fade"] = 1.5;
  // One step with no hold brings up both house lights and recolours the centre wash over 2.5
  // seconds; the other fixtures keep the scene's levels.
  json::Array walkOutSteps{step(
      walkOut, 2.5, 0,
      {{"house", levels({255})}, {"house-f", levels({225})}, {"wash-c", levels({75, 130, 50, 235, 18})}})};
  walkOut["sequence"] =
      json::Object{{"mode", "once"}, {"firstHold", 0.8}, {"steps", std::move(walkOutSteps)}};
  return show;
}

}  // namespace pellora::playback
