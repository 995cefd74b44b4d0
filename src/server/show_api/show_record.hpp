// The show record (show.json): the saved show with its revision, the Live layout and the members
// the workspace keeps beside them.
#pragma once

#include <cstdint>
#include <filesystem>

#include "common/json.hpp"

namespace pellora::server {

// Reads a state file at start-up; a damaged file stops start-up with a message that names it.
json::Value readStartupFile(const std::filesystem::path& file, const json::Value& fallback);

// The stored record, or revision 1 with the sample show (`sample`) or the empty show when there is
// none. Throws with the sentence that stops start-up when the file is damaged or its show is invalid.
json::Object loadShowRecord(const std::filesystem::path& file, bool sample);

std::int64_t recordRevision(const json::Object& record);
// The stored Live layout, or {"version": 0, "order": []}.
json::Object recordLiveGrid(const json::Object& record);

}  // namespace pellora::server
