// The patch: where each fixture listens, the rules that keep fixtures inside their universe and apart
// from one another, and the edits that add, move and remove fixtures while keeping every reference to
// them valid. Universes and the fixture layout have files of their own and come along with this header.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "show/fixture_layout.hpp"
#include "show/object_ids.hpp"
#include "show/occupancy.hpp"
#include "show/universes.hpp"

namespace pellora::show {

// ---- Checks inside validateShow (in this order, profiles already checked) -----------------------

void validateFixtures(const json::Value& show);

// ---- Placement ----------------------------------------------------------------------------------

// address + channel count - 1 (nullopt when the address is not a whole number).
std::optional<std::int64_t> fixtureLastAddress(const json::Value& fixture, const json::Value& profile);

// The universe's slots, from every fixture of it except the one left out.
UniverseSlots universeOccupancy(const json::Value& show, const json::Value& universe,
                                std::string_view leaveOut = {});

// The empty text when `count` addresses from `address` are free in the universe, else the sentence
// of the first broken rule. The patch dialog shows it while the user types.
std::string checkPatch(const json::Value& show, const json::Value& universe, const json::Value& address,
                       std::int64_t count, std::string_view leaveOut = {});

// The first start address of `count` free addresses in a row (first fit), or nullopt.
std::optional<int> findFreeAddress(const json::Value& show, const json::Value& universe, std::int64_t count,
                                   std::string_view leaveOut = {});

// ---- Show edits: each takes the show (a working copy) and returns it changed, or throws UserError --

json::Value moveFixture(json::Value show, std::string_view fixtureId, const json::Value& universe,
                        const json::Value& address);

struct NewFixtures {
  json::Value profile;                 // the profile the fixtures use
  json::Value universe;                // universe number
  std::optional<json::Value> address;  // nullopt: the first free block is used
  json::Value quantity = 1;            // 1 to 24
  std::string baseName;                // blank: the profile's name
  std::optional<std::string> icon;     // overrides the tile icon
  std::optional<json::Value> bodyFt;   // physical size in feet
};

json::Value addFixtures(json::Value show, const NewFixtures& request, const IdMaker& newId = randomIds());
json::Value removeFixture(json::Value show, std::string_view fixtureId);

// The name fixture k (from 0) of a block of `quantity` gets.
std::string newFixtureName(std::string_view baseName, std::string_view profileName, std::int64_t quantity,
                           std::int64_t k);

}  // namespace pellora::show
