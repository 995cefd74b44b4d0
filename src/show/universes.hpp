// The show's universes: their check inside validateShow and the edits that add, rename and remove
// them while keeping the output routes pointed at universes that exist.
#pragma once

#include <cstdint>

#include "common/json.hpp"

namespace pellora::show {

// Each universe, then unique universe numbers (a step of validateShow).
void validateUniverses(const json::Value& show);

// The lowest positive whole number no universe uses.
std::int64_t nextUniverseNumber(const json::Value& show);
// `number` null means nextUniverseNumber. Universes stay sorted by number.
json::Value addUniverse(json::Value show, const json::Value& number, const json::Value& name);
json::Value renameUniverse(json::Value show, const json::Value& number, const json::Value& name);
// Allowed while another universe exists and no fixture is patched in this one.
bool canRemoveUniverse(const json::Value& show, const json::Value& number);
// Also removes the universe's Art-Net routes and the USB output when it points at it.
json::Value removeUniverse(json::Value show, const json::Value& number);

}  // namespace pellora::show
