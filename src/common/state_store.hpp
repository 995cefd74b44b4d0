// The booth's state files: small JSON documents rewritten whole and atomically.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "common/json.hpp"

namespace pellora::state {

// Parses the whole file. A missing file gives `fallback`; any other failure (unreadable, invalid
// JSON) throws.
json::Value readState(const std::filesystem::path& file, const json::Value& fallback);

// Replaces the file atomically: folders made 0700, a temporary "<file>.<16 hex>.tmp" created
// exclusively with mode 0600, the text (two-space JSON and a line feed) written and flushed to the
// device, then renamed over the file. On failure the temporary file is removed and the failure thrown;
// the old file is untouched. Callers change their in-memory copy only after this returns.
void writeState(const std::filesystem::path& file, const json::Value& value);

// Stores a content-addressed media file into <stateDir>/timeline-music/<id>, atomically.
void storeMedia(const std::filesystem::path& stateDir, std::string_view mediaId,
                std::span<const std::uint8_t> bytes);

}  // namespace pellora::state
