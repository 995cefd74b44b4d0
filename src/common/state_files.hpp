// The file steps under the state store, one implementation per system: private folders, a whole
// file read with a size limit, and an atomic replace that survives a power cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace pellora::state::files {

// Like `mkdir -p`, but every folder it creates is private to the booth's user; folders that already
// exist keep their permissions. Throws std::system_error.
void makePrivateFolders(const std::filesystem::path& folder);

// The whole file into `text`; false when the file does not exist. Throws std::system_error
// ("Could not read <file>") or std::runtime_error when the file is larger than `maxBytes`.
bool readWholeFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& text);

// Creates `temp` exclusively, owner-only, writes all bytes, flushes them to the device and renames
// the file over `target`. Whatever fails, no temporary file of ours is left behind; a file that was
// already at the temporary name is not ours and stays.
void replaceAtomically(const std::filesystem::path& target, const std::filesystem::path& temp,
                       std::span<const std::uint8_t> bytes);

// Makes a completed rename durable where the system needs the folder flushed for that.
void syncFolder(const std::filesystem::path& folder);

}  // namespace pellora::state::files
