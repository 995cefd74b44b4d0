// The fixture layout: the order and grouping of fixture tiles in the programming screen, its check
// inside validateShow and the edits that group and place tiles.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "show/object_ids.hpp"

namespace pellora::show {

// The layout check (a step of validateShow, after the fixtures).
void validateFixtureLayout(const json::Value& show);

// The stored layout followed by every fixture it does not mention, by universe and then address.
json::Array effectiveLayout(const json::Value& show);
json::Array removeFromLayout(const json::Array& layout, const std::vector<std::string>& ids);
// `groupId` empty: a new "group" id is made.
json::Value groupFixtures(json::Value show, const std::vector<std::string>& ids, const json::Value& name,
                          std::string groupId = {}, const IdMaker& newId = randomIds());
// position: "before", "after" or "group". `groupName` is used when "group" starts a new group.
json::Value placeFixtureTile(json::Value show, std::string_view moving, std::string_view target,
                             std::string_view position, const json::Value& groupName = {},
                             std::string groupId = {}, const IdMaker& newId = randomIds());

}  // namespace pellora::show
