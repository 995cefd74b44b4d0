// The rule that turns a cue's levels into one fixture's level array, which the engine, the frames,
// the timelines and every preview read levels through.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/json.hpp"

namespace pellora::show {

// The fixture's level array in `values` when it has exactly one entry per profile channel, else the
// profile's default levels. Every reader of a cue's levels goes through this rule. Entries are
// expected to be checked levels; anything else reads as the nearest level in 0..255.
std::vector<std::uint8_t> fixtureLevels(const json::Value& show, const json::Value& fixture,
                                        const json::Value& values);

// A level array as JSON.
json::Array levelsJson(std::span<const std::uint8_t> levels);

}  // namespace pellora::show
