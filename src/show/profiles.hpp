// Fixture profiles: validation, the channel value helpers every reader of levels goes through, the
// generic dimmer and relay profiles, and carrying a fixture's levels from one profile to another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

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
// Red, green, blue, white, amber, lime and uv: scaled by the master when a fixture has no intensity.
bool isColorRole(std::string_view role);
// Shutter, gobo, color-wheel, relay and other: they jump unless `snap` says otherwise.
bool isSnappingRole(std::string_view role);

// Checks one profile in the fixed order; returns it or throws UserError with the first failure.
const json::Value& validateProfile(const json::Value& profile);

// ---- Channel value helpers -------------------------------------------------------------------
//
// Full values are whole numbers up to 4,294,967,295 (32-bit channels), so they are held in 64 bits.
// Levels are one byte per slot; `offset` shifts every index, so the same helpers read and write a
// fixture's slice of a 512-slot universe buffer. Slots outside `levels` read as 0 and are not written.

// The profile's `channels` (an empty array when it has none).
const json::Array& profileChannels(const json::Value& profile);

// Every index named by any channel's `fine` list.
std::vector<bool> fineSlots(const json::Value& profile);

// 256^(1 + number of fine indices) - 1.
std::uint64_t channelMaxValue(const json::Value& channel);

std::uint64_t readChannelValue(const json::Value& profile, std::size_t index,
                               std::span<const std::uint8_t> levels, std::size_t offset = 0);

// Values above the channel's maximum are clamped to it.
void writeChannelValue(const json::Value& profile, std::size_t index, std::uint64_t value,
                       std::span<std::uint8_t> levels, std::size_t offset = 0);

// The channel definition in force for the given levels (a switch variant, or the channel itself).
const json::Value& resolveChannel(const json::Value& profile, std::size_t index,
                                  std::span<const std::uint8_t> levels, std::size_t offset = 0);

bool isSnapChannel(const json::Value& channel);
bool hasEditableTransition(const json::Value& channel);
// `setting` is the scene's "snap" or "fade" for the slot, or empty when the scene sets none.
bool snapsInFade(const json::Value& activeChannel, std::string_view setting);

// Whether an option is a proportional control inside its range (a strobe speed) rather than a state.
bool isVariableOption(const json::Value& option);
// The full value for a fraction f (clamped to 0..1) of a variable option: min + f * (max - min),
// halves rounded up.
std::uint64_t optionValue(const json::Value& option, double fraction);

// The effective `programMode` of every channel ("shown", "advanced" or "hidden").
std::vector<std::string> programModes(const json::Value& profile);

// ---- Generic profiles ------------------------------------------------------------------------

// `count` must be a whole number from 1 to 512.
json::Value genericDimmerProfile(const json::Value& count = json::Value(1));
json::Value genericRelayProfile(const json::Value& count = json::Value(1));
bool isGenericDimmer(const json::Value& profile);
bool isGenericRelay(const json::Value& profile);

// ---- Changing profiles -------------------------------------------------------------------------

// For each channel of `to`, the index of the `from` channel that supplies its value, or -1.
using ChannelMapping = std::vector<int>;

ChannelMapping mapProfileChannels(const json::Value& from, const json::Value& to, bool uniqueRoles);

// A fixture's level array carried from `from` to `to`; entries without a source take the `to`
// channel's default.
json::Array remapFixtureValues(const json::Value& from, const json::Value& to, const json::Array& values,
                               const std::optional<ChannelMapping>& mapping = std::nullopt);

// Show edits: each takes the show (a working copy) and returns it changed, or throws UserError.
json::Value replaceProfile(json::Value show, std::string_view profileId, const json::Value& newProfile,
                           const std::optional<ChannelMapping>& mapping = std::nullopt);
json::Value removeProfile(json::Value show, std::string_view profileId, bool removeFixtures);

}  // namespace pellora::show
