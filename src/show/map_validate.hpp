// The sanctuary map check of the show document.
#pragma once

#include <string_view>
#include <unordered_set>

#include "common/json.hpp"

namespace pellora::show {

// The whole map check, stopping at the first broken rule (throws UserError with its sentence):
// structure, default booth, room, placements, components, strips (with the show's checked pixel
// controllers), then heights. `fixtureIds` are the show's fixture IDs; `fixtures` is its fixture list,
// whose physical sizes and names the height checks use.
void validateMap(const json::Value& map, const std::unordered_set<std::string_view>& fixtureIds,
                 const json::Array& pixelControllers, const json::Array& fixtures);

// The room rule: width and depth from 0.01 to 1,000,000 feet, an optional ceiling in the same range.
void validateRoom(const json::Value& room);

// The height rules for a map whose structure already passed: components, placements, fixtures with a
// physical size (and, when the map has its own room, their footprint against the walls), strip ends.
void validateMapHeights(const json::Value& map, const json::Array& fixtures);

}  // namespace pellora::show
