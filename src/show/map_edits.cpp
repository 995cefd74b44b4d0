/*
 * Guards locked positions on the sanctuary map and carries out two edits: locking a fixture and
 * resizing the room. Plan coordinates are percentages of the room, so one percentage means another
 * place once the room changes; locks are therefore compared in feet, each side measured with its
 * own room. checkLockedPositions takes the maps out of two shows and passes them to
 * checkLockedMapPositions, which resizeRoom also runs on its own result. The lock checks return a
 * message, while the edits work on a copy of the map and stop through fail.
 */
#include "show/map_edits.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "show/map_geometry.hpp"
#include "show/map_validate.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

// Locked positions are compared in feet after a round trip through percentages of two rooms; this is
// far above that rounding and far below anything a user can drag.
constexpr double kMoveTolerance = 0.0000001;
// A rectangle kept in feet may come back a hair wider than the room it exactly fills.
constexpr double kSizeTolerance = 0.00000001;

// Items (components or strips) by id; the first item with an id wins.
std::unordered_map<std::string_view, const json::Value*> itemsById(const json::Array* items) {
  // The keys are views into the items' own id strings, so the table must not outlive the array or
  // be used after the array changes.
  std::unordered_map<std::string_view, const json::Value*> byId;
  if (items == nullptr) return byId;
  for (const json::Value& item : *items) {
    const json::Value* id = json::member(item, "id");
    // emplace leaves an existing key alone, which is what makes the first item win.
    if (id != nullptr && id->is_string()) byId.emplace(std::string_view(id->get_string()), &item);
  }
  return byId;
}

bool differs(double a, double b) {
  return std::abs(a - b) > kMoveTolerance;
}

bool componentMoved(const json::Value& before, const Room& oldRoom, const json::Value& after,
                    const Room& newRoom) {
  // Width and depth are compared as well as position, so resizing a locked component counts as
  // moving it. Heights are already in feet and need no room; a missing one reads as 0, so adding
  // baseFt 0 is no move.
  const ComponentFeet a = componentFeet(before, oldRoom);
  const ComponentFeet b = componentFeet(after, newRoom);
  return differs(a.left, b.left) || differs(a.top, b.top) || differs(a.width, b.width) ||
         differs(a.depth, b.depth) || differs(numberOr(before, "baseFt", 0), numberOr(after, "baseFt", 0)) ||
         differs(numberOr(before, "tallFt", 0), numberOr(after, "tallFt", 0));
}

bool stripMoved(const json::Value& before, const Room& oldRoom, const json::Value& after,
                const Room& newRoom) {
  // A missing end reads as 0, 0, 0, so dropping a strip's end counts as a move unless the end was
  // at that point. Each end is compared separately, so moving just one is enough.
  static const json::Value kNoPoint = json::Object();
  for (const std::string_view end : {"start", "end"}) {
    const json::Value* a = json::member(before, end);
    const json::Value* b = json::member(after, end);
    const json::Value& from = a != nullptr ? *a : kNoPoint;
    const json::Value& to = b != nullptr ? *b : kNoPoint;
    // percent × room size ÷ 100, as for components.
    if (differs(numberOr(from, "x", 0) * oldRoom.width / 100, numberOr(to, "x", 0) * newRoom.width / 100) ||
        differs(numberOr(from, "y", 0) * oldRoom.depth / 100, numberOr(to, "y", 0) * newRoom.depth / 100) ||
        differs(numberOr(from, "z", 0), numberOr(to, "z", 0))) {
      return true;
    }
  }
  return false;
}

// Returns a reference into `show`, or to a shared null when there is no map; callers must keep the
// show alive and test for an object.
const json::Value& mapOf(const json::Value& show) {
  static const json::Value kNone;
  const json::Value* map = json::member(show, "sanctuaryMap");
  return map != nullptr ? *map : kNone;
}

// Items that do not have their coordinates (never in a checked map) are left as they are.
bool hasNumbers(const json::Value& item, std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    const json::Value* value = json::member(item, key);
    if (value == nullptr || !json::isNumber(*value)) return false;
  }
  return true;
}

double clamp(double value, double low, double high) {
  return std::min(high, std::max(low, value));
}

// percent × old size ÷ new size: the same distance in feet from the front-left corner.
double keepFeet(double percent, double oldSize, double newSize) {
  // In a room widened from 40 ft to 80 ft, 50 percent becomes 50 * 40 / 80 = 25 percent: 20 ft
  // from the corner both times.
  return percent * oldSize / newSize;
}

}  // namespace

std::optional<std::string> checkLockedMapPositions(const json::Value& oldMap, const json::Array& oldFixtures,
                                                   const json::Value& newMap,
                                                   const json::Array& newFixtures) {
  const Room oldRoom = roomOf(oldMap);
  const Room newRoom = roomOf(newMap);

  // Components and strips share the matching by id and differ only in how a move is measured.
  for (const std::string_view list : {"components", "strips"}) {
    const auto before = itemsById(json::arrayField(oldMap, list));
    const json::Array* items = json::arrayField(newMap, list);
    if (items == nullptr) continue;
    for (const json::Value& item : *items) {
      if (!json::isTrue(json::member(item, "locked"))) continue;
      const json::Value* id = json::member(item, "id");
      if (id == nullptr || !id->is_string()) continue;
      const auto found = before.find(std::string_view(id->get_string()));
      // The lock must be set on both sides. Unlocking and moving can thus go into one save, and so
      // can moving and locking; an item found in only one map is not compared.
      if (found == before.end() || !json::isTrue(json::member(*found->second, "locked"))) continue;
      const bool moved = list == "components" ? componentMoved(*found->second, oldRoom, item, newRoom)
                                              : stripMoved(*found->second, oldRoom, item, newRoom);
      if (moved) {
        return "Unlock the position of " + std::string(textField(item, "name")) +
               " before moving or resizing it.";
      }
    }
  }

  const json::Object* oldPlacements = json::objectField(oldMap, "fixtures");
  const json::Object* newPlacements = json::objectField(newMap, "fixtures");
  // Without placements on both sides there is no pair left to compare, and the component and strip
  // checks are already done.
  if (oldPlacements == nullptr || newPlacements == nullptr) return std::nullopt;
  const FixturesById oldById = fixturesById(oldFixtures);
  const FixturesById newById = fixturesById(newFixtures);
  for (const std::string_view key : json::jsKeys(*newPlacements)) {
    // The keys come from newPlacements itself, so this lookup finds an entry; the old side may
    // lack it.
    const json::Value& after = *newPlacements->if_contains(key);
    const json::Value* before = oldPlacements->if_contains(key);
    if (!json::isTrue(json::member(after, "locked")) || before == nullptr ||
        !json::isTrue(json::member(*before, "locked")))
      continue;
    const auto oldFixture = oldById.find(key);
    const auto newFixture = newById.find(key);
    // The mounting height is worked out from the placement, the room and the fixture's body, so
    // each side uses its own three. A changed room or body can therefore count as a move even when
    // the placement is untouched.
    const json::Value* oldBody = bodyOf(oldFixture != oldById.end() ? oldFixture->second : nullptr);
    const json::Value* newBody = bodyOf(newFixture != newById.end() ? newFixture->second : nullptr);
    const bool moved =
        differs(numberOr(*before, "x", 0) * oldRoom.width / 100,
                numberOr(after, "x", 0) * newRoom.width / 100) ||
        differs(numberOr(*before, "y", 0) * oldRoom.depth / 100,
                numberOr(after, "y", 0) * newRoom.depth / 100) ||
        differs(mountingHeight(*before, oldRoom, oldBody), mountingHeight(after, newRoom, newBody));
    if (moved) {
      // A placement may name a fixture that is not in the list; the message then shows its key.
      const std::string name = newFixture != newById.end()
                                   ? std::string(textField(*newFixture->second, "name"))
                                   : std::string(key);
      return "Unlock the position of " + name + " before moving it.";
    }
  }
  return std::nullopt;
}

std::optional<std::string> checkLockedPositions(const json::Value& oldShow, const json::Value& newShow) {
  const json::Value& oldMap = mapOf(oldShow);
  const json::Value& newMap = mapOf(newShow);
  // A show that gains its first map, or loses its map, has nothing to compare and passes.
  if (!oldMap.is_object() || !newMap.is_object()) return std::nullopt;
  return checkLockedMapPositions(oldMap, json::listField(oldShow, "fixtures"), newMap,
                                 json::listField(newShow, "fixtures"));
}

json::Value setFixtureLock(const json::Value& map, const json::Value& fixture, bool locked) {
  json::Value result = map;
  const json::Value* id = json::member(fixture, "id");
  // The lookup goes through `result`, so the pointer leads into the copy and `map` stays as it
  // was.
  json::Value* placements = result.is_object() ? result.get_object().if_contains("fixtures") : nullptr;
  json::Value* placement =
      placements != nullptr && placements->is_object() && id != nullptr && id->is_string()
          ? placements->get_object().if_contains(id->get_string())
          : nullptr;
  if (placement == nullptr || !placement->is_object()) {
    // Unlocking a fixture that has no placement changes nothing; only locking needs one.
    if (!locked) return result;
    fail("Place the fixture on the map before locking it.");
  }
  json::Object& fields = placement->get_object();
  if (!locked) {
    // Unlocking removes the member instead of storing false, and leaves the elevation that locking
    // wrote.
    fields.erase("locked");
    return result;
  }
  // The height is worked out from the placement as it stands, so this must come before the fields
  // change. Locking then pins that height as elevationFt and drops heightFt.
  const double height = mountingHeight(*placement, roomOf(map), bodyOf(&fixture));
  if (!std::isfinite(height)) fail("Invalid fixture beam placement.");
  fields["elevationFt"] = height;
  fields.erase("heightFt");
  fields["locked"] = true;
  return result;
}

json::Value resizeRoom(const json::Value& map, const json::Value& room, bool keepFeetEverywhere,
                       const json::Array& fixtures) {
  if (!map.is_object()) fail("Invalid sanctuary map.");
  // The new room is checked before its sizes are used as divisors in keepFeet.
  validateRoom(room);
  const Room oldRoom = roomOf(map);
  const Room newRoom = roomFromValue(room);

  json::Value result = map;
  json::Object& fields = result.get_object();

  if (json::Value* placements = fields.if_contains("fixtures");
      placements != nullptr && placements->is_object()) {
    const FixturesById byId = fixturesById(fixtures);
    for (auto& [key, placement] : placements->get_object()) {
      // Both coordinates must be numbers, because the at() calls below rely on them being there.
      if (!hasNumbers(placement, {"x", "y"})) continue;
      json::Object& at = placement.get_object();
      const bool locked = json::isTrue(json::member(placement, "locked"));
      double x = json::toNumber(at.at("x"));
      double y = json::toNumber(at.at("y"));
      // An unlocked fixture in proportional mode keeps its percentages: at 50 percent it stays in
      // the middle while its distance in feet changes. A locked one keeps its feet in either mode.
      if (keepFeetEverywhere || locked) {
        x = keepFeet(x, oldRoom.width, newRoom.width);
        y = keepFeet(y, oldRoom.depth, newRoom.depth);
      }
      const auto fixture = byId.find(std::string_view(key));
      // The footprint is taken against the new room, because the walls that matter are the new
      // ones.
      const Footprint footprint =
          fixtureFootprint(bodyOf(fixture != byId.end() ? fixture->second : nullptr), newRoom);
      const double newX = insideWalls(x, footprint.width);
      const double newY = insideWalls(y, footprint.depth);
      // insideWalls may shift the point to make the fixture fit. An unlocked fixture takes the
      // shifted point, but a locked one may not move, so the whole resize stops.
      if ((newX != x || newY != y) && locked) {
        fail("A locked fixture would extend beyond the new walls. Unlock it before resizing the room.");
      }
      at["x"] = clamp(newX, 0, 100);
      at["y"] = clamp(newY, 0, 100);
    }
  }

  if (json::Value* components = fields.if_contains("components");
      components != nullptr && components->is_array()) {
    for (json::Value& component : components->get_array()) {
      // Components that are neither locked nor kept in feet are left alone: their percentages,
      // sizes included, scale with the room.
      if (!component.is_object() || !(keepFeetEverywhere || json::isTrue(json::member(component, "locked"))))
        continue;
      if (!hasNumbers(component, {"x", "y", "width", "height"})) continue;
      json::Object& at = component.get_object();
      double width = keepFeet(numberOr(component, "width", 0), oldRoom.width, newRoom.width);
      double height = keepFeet(numberOr(component, "height", 0), oldRoom.depth, newRoom.depth);
      // A component filling 75 percent of a 40 ft room needs 75 * 40 / 25 = 120 percent of a 25 ft
      // one and is refused. A hair over 100 from rounding passes and is cut to exactly 100 below.
      if (width > 100 + kSizeTolerance || height > 100 + kSizeTolerance) {
        fail("The item is larger than the room. Reduce its dimensions or increase the room size.");
      }
      width = std::min(width, 100.0);
      height = std::min(height, 100.0);
      // Both coordinates are read before `at` is written, since `at` and `component` are the same
      // object.
      const double x = keepFeet(numberOr(component, "x", 0), oldRoom.width, newRoom.width);
      const double y = keepFeet(numberOr(component, "y", 0), oldRoom.depth, newRoom.depth);
      // Pushing a component inside the walls is not refused here, even for a locked one; the lock
      // check at the end compares its feet and reports it.
      at["x"] = clamp(insideWalls(x, width), 0, 100);
      at["y"] = clamp(insideWalls(y, height), 0, 100);
      at["width"] = width;
      at["height"] = height;
    }
  }

  if (json::Value* strips = fields.if_contains("strips"); strips != nullptr && strips->is_array()) {
    for (json::Value& strip : strips->get_array()) {
      if (!strip.is_object() || !(keepFeetEverywhere || json::isTrue(json::member(strip, "locked"))))
        continue;
      // The two ends are handled separately, so a strip that no longer fits is shortened or bent
      // at the wall, not shifted. Its z is already in feet and is not touched.
      for (const std::string_view end : {"start", "end"}) {
        json::Value* point = strip.get_object().if_contains(end);
        if (point == nullptr || !hasNumbers(*point, {"x", "y"})) continue;
        json::Object& at = point->get_object();
        // An end at 90 percent of 40 ft would be at 120 percent of 30 ft and is clamped to 100,
        // which is 30 ft instead of 36. On a locked strip the lock check below refuses that.
        at["x"] = clamp(keepFeet(numberOr(*point, "x", 0), oldRoom.width, newRoom.width), 0, 100);
        at["y"] = clamp(keepFeet(numberOr(*point, "y", 0), oldRoom.depth, newRoom.depth), 0, 100);
      }
    }
  }

  // The new room has to be stored before the checks below, because the lock check measures
  // `result` with the room it holds.
  fields["room"] = room;
  // The same fixtures are passed for both sides, so a difference can come only from the resize.
  // This catches whatever the wall and range limits shifted on a locked item, as well as a
  // mounting height that changed with the room.
  if (auto message = checkLockedMapPositions(map, fixtures, result, fixtures)) fail(*message);
  validateMapHeights(result, fixtures);
  return result;
}

}  // namespace pellora::show
