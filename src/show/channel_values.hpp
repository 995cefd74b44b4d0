// The channel value helpers every reader of levels goes through: a channel's full value over its coarse
// and fine bytes, the definition a switch puts in force, and whether a channel jumps or fades.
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

// Red, green, blue, white, amber, lime and uv: scaled by the master when a fixture has no intensity.
bool isColorRole(std::string_view role);
// Shutter, gobo, color-wheel, relay and other: they jump unless `snap` says otherwise.
bool isSnappingRole(std::string_view role);

//// Full values are whole numbers up to 4,294,967,295 (32-bit channels), so they are held in 64 bits.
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

// The index a `fine` entry, a switch master or a track slot names, when it is a whole number that
// can index anything at all.
std::optional<std::size_t> slotIndex(const json::Value& entry);

}  // namespace pellora::show
