// Edits of the sanctuary map and the rule that protects locked positions. Every edit takes the map as
// it is and returns a changed copy; a failed edit throws UserError and changes nothing.
#pragma once

#include <optional>
#include <string>

#include "common/json.hpp"

namespace pellora::show {

// The sentence that refuses a save which moves or resizes a locked component or strip, or moves a
// locked fixture (its position in feet or its mounting height); nothing when the save may go ahead
// or when either show has no map. Positions are compared in feet, each under its own map's room, so a
// room resize that keeps locked items where they stand passes.
std::optional<std::string> checkLockedPositions(const json::Value& oldShow, const json::Value& newShow);

// The same rule between two maps whose fixtures are given by their shows' fixture lists.
std::optional<std::string> checkLockedMapPositions(const json::Value& oldMap, const json::Array& oldFixtures,
                                                   const json::Value& newMap, const json::Array& newFixtures);

// Locks or unlocks the placement of `fixture` (a fixture of the show). Locking pins the current
// mounting height into `elevationFt` (dropping `heightFt`) so that a later ceiling change cannot move
// the fixture; unlocking only removes `locked`.
json::Value setFixtureLock(const json::Value& map, const json::Value& fixture, bool locked);

// Gives the map a new room. With `keepFeet`, every item keeps its position in feet; otherwise only
// locked items do and the others keep their percentages. Fixtures are then moved just inside the walls
// for their footprint (`fixtures` is the show's fixture list, for the physical sizes).
json::Value resizeRoom(const json::Value& map, const json::Value& room, bool keepFeet,
                       const json::Array& fixtures);

}  // namespace pellora::show
