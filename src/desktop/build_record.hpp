// The build record "booth-build.json" at a package's root: which build a package is and whether it
// may be installed in place.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace pellora::desktop {

using Instant = std::chrono::sys_time<std::chrono::milliseconds>;

struct BuildRecord {
  std::string revision;
  std::string version;
  std::string date;
  Instant instant;
  std::optional<std::string> target;
  bool inAppUpdates = false;
};

// Exactly 40 characters from 0-9 and a-f.
bool isRevision(std::string_view text);

// An ISO 8601 date-time ("2026-11-27T10:33:02-06:00", "...Z", fractions allowed) or a date alone
// (midnight UTC). Nothing for anything else.
std::optional<Instant> parseDateTime(std::string_view text);

// The record when `revision`, `version` and `date` follow their rules; other keys are read but not
// checked (a `target` that is not a string counts as absent, `inAppUpdates` is true only as true).
std::optional<BuildRecord> buildRecordOf(const json::Value& value);

// Missing, unreadable, not JSON or not valid: nothing.
std::optional<BuildRecord> readBuildRecord(const std::filesystem::path& packageRoot);

}  // namespace pellora::desktop
