// Carrying a fixture's levels from one profile to another: which channel of the old profile supplies
// each channel of the new one.
#pragma once

#include <optional>
#include <vector>

#include "common/json.hpp"

namespace pellora::show {

// For each channel of `to`, the index of the `from` channel that supplies its value, or -1.
using ChannelMapping = std::vector<int>;

ChannelMapping mapProfileChannels(const json::Value& from, const json::Value& to, bool uniqueRoles);

// A fixture's level array carried from `from` to `to`; entries without a source take the `to`
// channel's default.
json::Array remapFixtureValues(const json::Value& from, const json::Value& to, const json::Array& values,
                               const std::optional<ChannelMapping>& mapping = std::nullopt);

}  // namespace pellora::show
