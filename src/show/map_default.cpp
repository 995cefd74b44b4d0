/*
 * Fills the gaps in a show's map on a copy and leaves existing placements alone. Fixtures without
 * a placement are collected first, then given a point from the sample table or a free grid cell,
 * and finally shifted inside the walls and written out. Occupied cells are gathered before the
 * grid is handed out, so the order of these passes matters. Keys are views into the show's fixture
 * list, which stays unmodified throughout.
 */
#include "show/map_default.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "show/map_geometry.hpp"

namespace pellora::show {

namespace {

struct MapPoint {
  std::string_view id;
  double x;
  double y;
};

// Where the sample show's fixtures stand in a fresh map.
constexpr std::array<MapPoint, 8> kSamplePoints{{
    {"wash-l", 15, 21},
    {"wash-r", 85, 21},
    {"key-l", 28, 37},
    {"key-r", 72, 37},
    {"back", 50, 8},
    {"house", 50, 72},
    {"bar-l", 10, 52},
    {"bar-r", 90, 52},
}};

const MapPoint* samplePoint(std::string_view id) {
  for (const MapPoint& point : kSamplePoints) {
    if (point.id == id) return &point;
  }
  return nullptr;
}

// The type has to be in the component table, since the entry found is used without a null check. x
// and y are the centre, and all four numbers are percentages of the room; an empty name takes the
// table's label.
json::Value component(std::string_view id, std::string_view type, std::string_view name, double x, double y) {
  const ComponentType* kind = findComponentType(type);
  json::Object entry;
  entry["id"] = id;
  entry["type"] = type;
  entry["name"] = name.empty() ? kind->label : name;
  entry["x"] = x;
  entry["y"] = y;
  entry["width"] = kind->width;
  entry["height"] = kind->depth;
  return entry;
}

json::Array defaultComponents() {
  return {
      component("stage", "stage", {}, 50, 19),
      component("seats-l", "seating", "Seating L", 28, 62),
      component("seats-r", "seating", "Seating R", 72, 62),
      component("booth", "booth", {}, 50, 93),
  };
}

struct Cell {
  double x;
  double y;
};

}  // namespace

json::Value defaultMap(const json::Value& show) {
  const json::Value* existing = json::member(show, "sanctuaryMap");
  json::Value result = existing != nullptr && existing->is_object() ? *existing : json::Value(json::Object());
  json::Object& map = result.get_object();
  // Only a missing or non-array value is replaced. An empty array stays empty, so a map whose
  // components were all removed does not get the defaults back.
  if (const json::Value* components = map.if_contains("components");
      components == nullptr || !components->is_array()) {
    map["components"] = defaultComponents();
  }
  if (const json::Value* placements = map.if_contains("fixtures");
      placements == nullptr || !placements->is_object()) {
    map["fixtures"] = json::Object();
  }
  json::Object& placements = map["fixtures"].get_object();

  static const json::Array kNoFixtures;
  const json::Value* fixtureList = json::member(show, "fixtures");
  const json::Array& fixtures =
      fixtureList != nullptr && fixtureList->is_array() ? fixtureList->get_array() : kNoFixtures;

  // The fixtures that need a placement, in show order, each once.
  std::vector<std::string_view> unplaced;
  std::unordered_map<std::string_view, Cell> chosen;
  for (const json::Value& fixture : fixtures) {
    const json::Value* id = json::member(fixture, "id");
    if (id == nullptr || !id->is_string()) continue;
    const std::string_view key = id->get_string();
    if (placements.contains(key) || chosen.contains(key)) continue;
    unplaced.push_back(key);
    // The entry marks the id as seen, so a repeated fixture is skipped. The -1 values are
    // placeholders that one of the two passes below overwrites for each key.
    chosen.emplace(key, Cell{-1, -1});
  }
  if (unplaced.empty()) return result;

  // The sample fixtures take their fixed points first, so that the grid steps around them.
  for (const std::string_view key : unplaced) {
    if (const MapPoint* point = samplePoint(key)) chosen[key] = Cell{point->x, point->y};
  }

  const double n = static_cast<double>(fixtures.size());
  // The minimum of 5 keeps the divisions by columns - 1 and rows - 1 away from zero. With 40
  // fixtures, sqrt(56) rounds up to 8 columns, and 40 / 8 + 1 gives 6 rows, so 48 cells.
  const double columns = std::max(5.0, std::ceil(std::sqrt(1.4 * n)));
  const double rows = std::max(5.0, std::ceil(n / columns) + 1);
  // Numbers the nearest cell row by row. In a 5 by 5 grid the point (15, 21) scales to (0.6,
  // 0.84), rounds to column 1 and row 1, and is cell 6. The results are whole numbers, which makes
  // them usable as double keys.
  const auto cellOf = [&](double x, double y) {
    return json::roundHalfUp(x / 100 * (columns - 1)) + columns * json::roundHalfUp(y / 100 * (rows - 1));
  };
  std::unordered_set<double> covered;
  for (const auto& [key, placement] : placements) {
    const json::Value* x = json::member(placement, "x");
    const json::Value* y = json::member(placement, "y");
    if (x != nullptr && y != nullptr && json::isNumber(*x) && json::isNumber(*y)) {
      covered.insert(cellOf(json::toNumber(*x), json::toNumber(*y)));
    }
  }
  for (const std::string_view key : unplaced) {
    if (samplePoint(key) != nullptr) covered.insert(cellOf(chosen[key].x, chosen[key].y));
  }

  // The counter never goes back, because each cell below it is already covered.
  double cell = 0;
  for (const std::string_view key : unplaced) {
    if (samplePoint(key) != nullptr) continue;
    while (covered.contains(cell)) ++cell;
    const double column = std::fmod(cell, columns);
    const double row = std::floor(cell / columns);
    // Leaves a margin at the walls: columns run from 5 to 95 and rows from 6 to 94. Cell 6 of a 5
    // by 5 grid lands on (27.5, 28), which cellOf maps back to 6.
    chosen[key] = Cell{5 + 90 * column / (columns - 1), 6 + 88 * row / (rows - 1)};
    covered.insert(cell);
  }

  const Room room = roomOf(result);
  const FixturesById byId = fixturesById(fixtures);
  for (const std::string_view key : unplaced) {
    Cell at = chosen[key];
    // The lookup cannot miss, as the keys came from this same list. Fixtures without a body keep
    // their point as chosen.
    if (const json::Value* body = bodyOf(byId.at(key))) {
      const Footprint footprint = fixtureFootprint(body, room);
      at.x = insideWalls(at.x, footprint.width);
      at.y = insideWalls(at.y, footprint.depth);
    }
    json::Object placement;
    placement["x"] = at.x;
    placement["y"] = at.y;
    placements[key] = std::move(placement);
  }
  return result;
}

}  // namespace pellora::show
