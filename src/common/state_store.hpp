// The booth's state files: small JSON documents rewritten whole and atomically.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "common/json.hpp"

namespace pellora::state {

// Parses the whole file. A missing file gives `fallback`; any other failure throws: an unreadable
// file or one over 64 MiB as std::runtime_error naming the file, invalid JSON as json::ParseError
// with the parser's own message.
json::Value readState(const std::filesystem::path& file, const json::Value& fallback);

// Replaces the file atomically: folders made 0700, a temporary "<file>.<16 hex>.tmp" created
// exclusively with mode 0600, the text (two-space JSON and a line feed) written and flushed to the
// device, then renamed over the file, and the folder flushed so the rename survives a power cut.
// On failure the temporary file is removed and the failure thrown (StorageFailure for a full disk or
// a folder that cannot be written); the old file is untouched. Callers change their in-memory copy
// only after this returns.
void writeState(const std::filesystem::path& file, const json::Value& value);

// writeState in two halves, for a change that spans several files: the constructor does everything
// that can run out of space or permission (the temporary file written and flushed), commit() only
// the rename. Preparing every file before committing any means a full disk leaves all of them as
// they were. A prepared file that is never committed is removed.
class PreparedState {
 public:
  PreparedState(const std::filesystem::path& file, const json::Value& value);
  ~PreparedState();
  PreparedState(const PreparedState&) = delete;
  PreparedState& operator=(const PreparedState&) = delete;

  void commit();

 private:
  std::filesystem::path file_;
  std::filesystem::path temp_;
  bool committed_ = false;
};

// True for a name the state-file writer gives its temporary files: a file name, ".", 16 lower-case
// hex digits, ".tmp".
bool isStateTemporaryName(std::string_view name);

// Removes what killed writers left in the state folder: files named as writeState names its
// temporary files, in that folder only. Best effort; a file that cannot be removed stays.
void removeStrayTemporaries(const std::filesystem::path& stateDir);

// Stores a content-addressed media file into <stateDir>/timeline-music/<id>, atomically. The id must
// be a SHA-256 in 64 lower-case hex digits (it becomes a file name); anything else throws
// std::invalid_argument. Safe to call from a worker thread.
void storeMedia(const std::filesystem::path& stateDir, std::string_view mediaId,
                std::span<const std::uint8_t> bytes);

}  // namespace pellora::state
