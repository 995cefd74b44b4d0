// Show edits that change a profile under its fixtures: replacing a profile (carrying every cue's
// levels, transitions and timeline tracks to the new channels) and removing one with its fixtures.
#pragma once

#include <optional>
#include <string_view>

#include "common/json.hpp"
#include "show/channel_mapping.hpp"

namespace pellora::show {

// Show edits: each takes the show (a working copy) and returns it changed, or throws UserError.
json::Value replaceProfile(json::Value show, std::string_view profileId, const json::Value& newProfile,
                           const std::optional<ChannelMapping>& mapping = std::nullopt);
json::Value removeProfile(json::Value show, std::string_view profileId, bool removeFixtures);

}  // namespace pellora::show
