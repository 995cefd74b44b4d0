// Fixture profiles: their types and channel roles and their validation. The channel value helpers,
// the generic profiles and the channel mapping between profiles have files of their own and come
// along with this header, since every reader of profiles uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "show/channel_mapping.hpp"
#include "show/channel_values.hpp"
#include "show/generic_profiles.hpp"

namespace pellora::show {

struct Label {
  std::string_view id;
  std::string_view label;
};

// Profile types (also fixture icons) and channel roles, in the order the interface lists them.
std::span<const Label> profileTypes();
std::span<const Label> channelRoles();
bool isProfileType(std::string_view type);
bool isChannelRole(std::string_view role);

// Checks one profile in the fixed order; returns it or throws UserError with the first failure.
const json::Value& validateProfile(const json::Value& profile);

}  // namespace pellora::show
