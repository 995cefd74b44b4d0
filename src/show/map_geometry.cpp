/*
 * Reads rooms, component rectangles, footprints and mounting heights from map JSON and converts
 * percentages of the room to feet or back. The room is read first and passed on, because
 * footprints, rectangles and the default height all depend on it. Nothing is stored between calls.
 * Required numbers that cannot be read become NaN rather than raising an error, so they carry
 * through the arithmetic into the results.
 */
#include "show/map_geometry.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace pellora::show {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDefaultMountingFt = 12;
// In percent of the room, so rounding in a conversion between feet and percent does not shift an
// item that already touches a wall.
constexpr double kWallTolerance = 0.00000001;

// Sizes are percentages: a stage is 62.4 by 15 feet in an 80 by 60 room. A new type also needs the
// array length raised, and its name added to componentBlocksLight if it stops light by default.
constexpr std::array<ComponentType, 9> kComponentTypes{{
    {"stage", "Stage", 78, 25},
    {"seating", "Seating", 31, 38},
    {"lectern", "Lectern", 13, 8},
    {"screen", "Screen", 26, 5},
    {"truss", "Truss", 48, 4},
    {"booth", "Sound booth", 25, 9},
    {"platform", "Platform", 24, 15},
    {"wall", "Wall", 32, 3},
    {"custom", "Custom area", 22, 14},
}};

}  // namespace

Room roomFromValue(const json::Value& room) {
  Room result;
  result.width = json::numberOr(room, "width", kNaN);
  result.depth = json::numberOr(room, "depth", kNaN);
  const json::Value* ceiling = json::member(room, "ceilingFt");
  if (ceiling != nullptr && json::isNumber(*ceiling)) result.ceilingFt = json::toNumber(*ceiling);
  return result;
}

Room roomOf(const json::Value& map) {
  const json::Value* room = json::member(map, "room");
  // Only a missing room gets 80 by 60; a room object without a width gets NaN for it.
  if (room == nullptr || !room->is_object()) return Room{};
  return roomFromValue(*room);
}

double bodyDimension(const json::Value* bodyFt, std::string_view dimension) {
  if (bodyFt == nullptr) return 0;
  const json::Value* value = json::member(*bodyFt, dimension);
  return value != nullptr && json::isNumber(*value) ? json::toNumber(*value) : 0;
}

double defaultMountingHeight(const Room& room, const json::Value* bodyFt) {
  // For a 3-foot body, a 10-foot ceiling gives min(12, 7) = 7, and a 2-foot ceiling gives -1,
  // which is raised to 0.
  if (!room.ceilingFt) return kDefaultMountingFt;
  // max(0, min(12, ceiling - height)), as Math.max and Math.min compute it.
  return std::max(0.0, std::min(kDefaultMountingFt, *room.ceilingFt - bodyDimension(bodyFt, "height")));
}

const json::Value* mountingHeightField(const json::Value& placement) {
  if (const json::Value* elevation = json::member(placement, "elevationFt")) return elevation;
  return json::member(placement, "heightFt");
}

double mountingHeight(const json::Value& placement, const Room& room, const json::Value* bodyFt) {
  const json::Value* field = mountingHeightField(placement);
  if (field == nullptr) return defaultMountingHeight(room, bodyFt);
  return json::isNumber(*field) ? json::toNumber(*field) : kNaN;
}

Footprint fixtureFootprint(const json::Value* bodyFt, const Room& room) {
  // feet ÷ room size × 100, in this order.
  return {bodyDimension(bodyFt, "length") / room.width * 100,
          bodyDimension(bodyFt, "depth") / room.depth * 100};
}

double insideWalls(double centre, double size) {
  const double low = size / 2;
  const double high = 100 - size / 2;
  if (centre >= low - kWallTolerance && centre <= high + kWallTolerance) return centre;
  // A size of 120 gives low 60 and high 40, where the clamp below would return 40 for any centre.
  if (low > high) return 50;
  return std::min(high, std::max(low, centre));
}

ComponentFeet componentFeet(const json::Value& component, const Room& room) {
  const double x = json::numberOr(component, "x", kNaN);
  const double y = json::numberOr(component, "y", kNaN);
  const double width = json::numberOr(component, "width", kNaN);
  const double height = json::numberOr(component, "height", kNaN);
  // percent × room size ÷ 100, in this order.
  ComponentFeet feet;
  // x and y are the centre: x 50 and width 25 in an 80-foot room give (50 - 12.5) × 80 / 100 = 30.
  feet.left = (x - width / 2) * room.width / 100;
  feet.top = (y - height / 2) * room.depth / 100;
  feet.width = width * room.width / 100;
  feet.depth = height * room.depth / 100;
  feet.right = room.width - (feet.left + feet.width);
  feet.rear = room.depth - (feet.top + feet.depth);
  return feet;
}

FixturesById fixturesById(const json::Array& fixtures) {
  FixturesById byId;
  byId.reserve(fixtures.size());
  for (const json::Value& fixture : fixtures) {
    const json::Value* id = json::member(fixture, "id");
    // The keys view the id text inside `fixtures`, so that list must stay alive and unchanged
    // while the map is used.
    if (id != nullptr && id->is_string()) byId.emplace(std::string_view(id->get_string()), &fixture);
  }
  return byId;
}

const json::Value* bodyOf(const json::Value* fixture) {
  if (fixture == nullptr) return nullptr;
  const json::Value* body = json::member(*fixture, "bodyFt");
  return body != nullptr && body->is_object() ? body : nullptr;
}

std::span<const ComponentType> componentTypes() {
  return kComponentTypes;
}

const ComponentType* findComponentType(std::string_view type) {
  for (const ComponentType& entry : kComponentTypes) {
    if (entry.type == type) return &entry;
  }
  return nullptr;
}

bool componentBlocksLight(const json::Value& component) {
  const json::Value* blocks = json::member(component, "blocksLight");
  // An explicit false wins over the type, so a wall can let light through; a value that is not a
  // boolean is ignored.
  if (blocks != nullptr && blocks->is_bool()) return blocks->get_bool();
  const json::Value* type = json::member(component, "type");
  if (type == nullptr || !type->is_string()) return false;
  const std::string_view name = type->get_string();
  return name == "wall" || name == "screen" || name == "stage" || name == "platform" || name == "lectern" ||
         name == "booth";
}

}  // namespace pellora::show
