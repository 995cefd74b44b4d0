// Geometry of the sanctuary map: the room, component rectangles and fixture heights in feet.
//
// Positions on the plan are percentages of the room (x across its width, y from front to back);
// heights are feet above the floor. The browser computes the same values from the same documents, so
// every formula keeps one operation order (written next to it) and must not be rearranged.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "common/json.hpp"

namespace pellora::show {

// A room in feet; without a ceiling heights have no upper limit.
struct Room {
  double width = 80;
  double depth = 60;
  std::optional<double> ceilingFt;
};

// The map's `room`, or 80 by 60 feet without a ceiling when the map has none.
Room roomOf(const json::Value& map);

// The room a `room` object describes (fields that are not numbers read as NaN; an absent or
// non-numeric ceiling is none). For rooms that have not been checked yet.
Room roomFromValue(const json::Value& room);

// `elevationFt`, else `heightFt`, else 12 feet limited to the ceiling minus the fixture's physical
// height and not below 0. `bodyFt` is the fixture's physical size, or nullptr when it has none; a
// placement field that is present but not a number gives NaN.
double mountingHeight(const json::Value& placement, const Room& room, const json::Value* bodyFt);

// The mounting height a fixture gets when its placement does not set one.
double defaultMountingHeight(const Room& room, const json::Value* bodyFt);

// The placement field that sets the mounting height (`elevationFt` wins over `heightFt`), or nullptr
// when neither is present and the default applies.
const json::Value* mountingHeightField(const json::Value& placement);

// One dimension of a `bodyFt` ("length", "depth", "height"); a missing one, or no body, counts as 0.
double bodyDimension(const json::Value* bodyFt, std::string_view dimension);

// A fixture's footprint on the plan in percent: length ÷ room width × 100 wide and depth ÷ room
// depth × 100 deep.
struct Footprint {
  double width = 0;
  double depth = 0;
};
Footprint fixtureFootprint(const json::Value* bodyFt, const Room& room);

// Where the centre of an item `size` percent wide along one axis goes so that the item stays inside
// the walls: the centre itself when it already does (within the map check's slack of 0.00000001),
// else the nearest position just inside, or the middle (50) when the item is wider than the room.
double insideWalls(double centre, double size);

// A component's rectangle in feet: left and top edges, size, and the distances from its right edge to
// the right wall and from its rear edge to the rear wall.
struct ComponentFeet {
  double left = 0;
  double top = 0;
  double width = 0;
  double depth = 0;
  double right = 0;
  double rear = 0;
};
ComponentFeet componentFeet(const json::Value& component, const Room& room);

// The kinds of map component, with the label a new one is named after and its default size in percent
// of the room's width and depth.
struct ComponentType {
  std::string_view type;
  std::string_view label;
  double width;
  double depth;
};
std::span<const ComponentType> componentTypes();

// The entry for `type`, or nullptr for an unknown type.
const ComponentType* findComponentType(std::string_view type);

// Whether beams stop at the component: its own `blocksLight`, else true for walls, screens, stages,
// platforms, lecterns and booths.
bool componentBlocksLight(const json::Value& component);

// The show's fixtures by `id`; the first fixture with an id wins. Points into `fixtures`.
using FixturesById = std::unordered_map<std::string_view, const json::Value*>;
FixturesById fixturesById(const json::Array& fixtures);

// A fixture's `bodyFt` when it is an object, else nullptr (no physical size).
const json::Value* bodyOf(const json::Value* fixture);

}  // namespace pellora::show
