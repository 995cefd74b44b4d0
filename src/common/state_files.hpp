// The file steps under the state store, one implementation per system: private folders, a whole
// file read with a size limit, and an atomic replace that survives a power cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace pellora::state::files {

// The steps that write throw StorageFailure when the disk is full or the folder cannot be written
// (common/storage_failure.hpp), std::system_error for anything else.

// Like `mkdir -p`, but every folder it creates is private to the booth's user; folders that already
// exist keep their permissions.
void makePrivateFolders(const std::filesystem::path& folder);

// The whole file into `text`; false when the file does not exist. Throws std::system_error
// ("Could not read <file>") or std::runtime_error when the file is larger than `maxBytes`.
bool readWholeFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& text);

// Creates `temp` exclusively, owner-only, writes all bytes and flushes them to the device; `target`
// names the file in messages. Whatever fails, no temporary file of ours is left behind; a file that
// was already at the temporary name is not ours and stays.
void writeTemporary(const std::filesystem::path& target, const std::filesystem::path& temp,
                    std::span<const std::uint8_t> bytes);

// Renames `temp` over `target` in one step: a reader sees the old file or the new one. On failure
// `temp` is removed.
void renameOver(const std::filesystem::path& target, const std::filesystem::path& temp);

// Removes the file if it is there; a failure is not reported.
void removeQuietly(const std::filesystem::path& file);

// Makes a completed rename durable where the system needs the folder flushed for that.
void syncFolder(const std::filesystem::path& folder);

}  // namespace pellora::state::files
