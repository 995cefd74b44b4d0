// The show document as a whole: its validation in the one fixed order that the browser also follows,
// the empty show, the small records without a home of their own (output routes, USB output, wall
// triggers, colour presets) and the show backup file.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "show/profiles.hpp"

namespace pellora::show {

// Checks the whole document and returns it unchanged, or throws UserError with the first failure.
// Nothing is repaired or filled in.
const json::Value& validateShow(const json::Value& show);

// The show the console starts with when nothing is stored.
json::Value emptyShow();

// The compact JSON text of a show may not exceed 4 MiB.
inline constexpr std::size_t kMaxShowBytes = 4 * 1024 * 1024;
inline constexpr std::string_view kShowTooLarge = "Show data exceeds the 4 MB limit.";
bool exceedsShowSizeLimit(const json::Value& show);

// Colour wheel presets: the show's own when it carries them, else the six defaults.
std::span<const std::string_view> defaultColorPresets();
json::Array effectiveColorPresets(const json::Value& show);

// Wall trigger access modes ("always", "signed_in", "unlocked") with their labels.
std::span<const Label> triggerAccessModes();

// ---- Show backup file ---------------------------------------------------------------------------

inline constexpr std::string_view kBackupFormat = "pellora-lighting-show-backup";

// 2026-03-01T14:05:09.123Z
std::string isoTimestamp(std::chrono::system_clock::time_point moment);

// `liveLayout` is the stored Live layout ({"order": [...]}) or nullptr. The show is copied as it is.
json::Value createShowBackup(
    const json::Value& show, const json::Value* liveLayout,
    std::chrono::system_clock::time_point savedAt = std::chrono::system_clock::now());

struct ShowBackup {
  json::Value show;
  json::Array liveOrder;
};

// A backup object, or a bare show document (no own "format" key) with an empty Live order.
ShowBackup readShowBackup(const json::Value& value);

}  // namespace pellora::show
