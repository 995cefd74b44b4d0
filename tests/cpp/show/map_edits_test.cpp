// What the map case tables cannot show: edits never touch the documents they are given, and the
// component kinds carry their defaults.
#include <gtest/gtest.h>

#include "common/errors.hpp"
#include "common/json.hpp"
#include "show/map_default.hpp"
#include "show/map_edits.hpp"
#include "show/map_geometry.hpp"

namespace pellora::show {
namespace {

// The fixture named wash has a body and a locked placement at 7 feet, while spot has neither. The
// tests index them as fixtures[0] and fixtures[1], so their order in the list matters.
json::Value sampleShow() {
  return json::parse(R"({
    "fixtures": [
      {"id": "wash", "name": "Wash", "bodyFt": {"length": 4, "depth": 2, "height": 1}},
      {"id": "spot", "name": "Spot"}
    ],
    "sanctuaryMap": {
      "room": {"width": 40, "depth": 50, "ceilingFt": 20},
      "components": [{"id": "stage", "type": "stage", "name": "Stage", "x": 50, "y": 19, "width": 78,
                      "height": 25, "locked": true}],
      "fixtures": {"wash": {"x": 20, "y": 30, "heightFt": 7, "locked": true}},
      "strips": [{"id": "edge", "name": "Edge", "start": {"x": 10, "y": 32, "z": 1},
                  "end": {"x": 90, "y": 32, "z": 1}}]
    }
  })");
}

TEST(MapEdits, LeaveTheirInputsUnchanged) {
  const json::Value show = sampleShow();
  // The copy is taken before any edit. Both map and fixtures are references into show, so a write
  // through either would make show differ from this copy at the end.
  const json::Value before = show;
  const json::Value& map = show.at("sanctuaryMap");
  const json::Array& fixtures = show.at("fixtures").as_array();

  // The room goes from 40 by 50 feet to twice that with the keep-feet flag set. A 5-foot width is
  // then refused with an exception, so the final comparison covers an edit that fails as well as
  // one that succeeds.
  const json::Value resized = resizeRoom(map, json::parse(R"({"width": 80, "depth": 100})"), true, fixtures);
  EXPECT_FALSE(json::deepEqual(resized, map));
  EXPECT_THROW(resizeRoom(map, json::parse(R"({"width": 5, "depth": 100})"), true, fixtures), UserError);

  // Nothing is placed for spot, so unlocking it has nothing to change and must give back an equal
  // map.
  const json::Value locked = setFixtureLock(map, fixtures[1], false);
  EXPECT_TRUE(json::deepEqual(locked, map));
  // Locking wash again still rewrites its placement: the stored heightFt of 7 comes back as
  // elevationFt 7.
  const json::Value pinned = setFixtureLock(map, fixtures[0], true);
  EXPECT_TRUE(json::deepEqual(pinned.at("fixtures").at("wash"),
                              json::parse(R"({"x": 20, "y": 30, "locked": true, "elevationFt": 7})")));

  const json::Value withDefault = defaultMap(show);
  EXPECT_TRUE(withDefault.at("fixtures").as_object().contains("spot"));

  EXPECT_TRUE(json::deepEqual(show, before));
  // Comparing the printed text as well makes a change in member order fail the test.
  EXPECT_EQ(json::stringify(show), json::stringify(before));
}

TEST(MapEdits, AFailedResizeNamesTheFirstBrokenRule) {
  const json::Value show = sampleShow();
  try {
    // Width and depth repeat the current 40 by 50, so the ceiling is the only change. It drops
    // from 20 to 6 feet, below the 7 feet at which wash hangs.
    resizeRoom(show.at("sanctuaryMap"), json::parse(R"({"width": 40, "depth": 50, "ceilingFt": 6})"), false,
               show.at("fixtures").as_array());
    FAIL() << "a 7-foot mounting height under a 6-foot ceiling must stop the resize";
  } catch (const UserError& error) {
    EXPECT_STREQ(error.what(), "The fixture and its target must fit between the floor and ceiling.");
  }
}

TEST(MapComponents, KindsCarryLabelsSizesAndBeamBlocking) {
  ASSERT_EQ(componentTypes().size(), 9u);
  const ComponentType* booth = findComponentType("booth");
  // This has to be an ASSERT, because the lines after it read through the pointer and a null would
  // crash the test program.
  ASSERT_NE(booth, nullptr);
  EXPECT_EQ(booth->label, "Sound booth");
  EXPECT_EQ(booth->width, 25);
  EXPECT_EQ(booth->depth, 9);
  EXPECT_EQ(findComponentType("custom")->label, "Custom area");
  EXPECT_EQ(findComponentType("pew"), nullptr);

  // These six kinds and the three in the next loop add up to the nine counted above, so a new kind
  // changes that count and belongs in one of the two lists.
  for (const char* type : {"wall", "screen", "stage", "platform", "lectern", "booth"}) {
    EXPECT_TRUE(componentBlocksLight(json::Object{{"type", type}})) << type;
  }
  for (const char* type : {"seating", "truss", "custom"}) {
    EXPECT_FALSE(componentBlocksLight(json::Object{{"type", type}})) << type;
  }
  // An explicit blocksLight on the component wins over the default of its kind, checked in both
  // directions: a wall that lets light through and a truss that stops it.
  EXPECT_FALSE(componentBlocksLight(json::Object{{"type", "wall"}, {"blocksLight", false}}));
  EXPECT_TRUE(componentBlocksLight(json::Object{{"type", "truss"}, {"blocksLight", true}}));
}

}  // namespace
}  // namespace pellora::show
