// File-system steps that std::filesystem cannot express: owner-only folders, exclusive creation with a
// mode, appending, a rename that never replaces, and handles that child processes do not inherit
// unless they are handed over on purpose.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace pellora::platform {

#ifdef _WIN32
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

// Creates one owner-only folder (0700). False when something exists at that path already; throws
// std::filesystem::filesystem_error for any other failure.
bool createPrivateFolder(const std::filesystem::path& folder);

// Creates the folder and its missing parents, each new one owner-only (0700). Throws
// std::filesystem::filesystem_error.
void createPrivateFolders(const std::filesystem::path& folder);

// Creates parent / (prefix + 16 random hex digits), owner-only, failing rather than reusing a folder
// that exists. The new folder's path.
std::filesystem::path createUniqueFolder(const std::filesystem::path& parent, std::string_view prefix);

// Creates parent / (prefix + 16 random hex digits) as an empty owner-only file and closes it. The new
// file's path.
std::filesystem::path createUniqueFile(const std::filesystem::path& parent, std::string_view prefix);

// A file made beside its destination and renamed over it once complete, so that no reader ever sees a
// half-written destination. Removed on every way out unless it was renamed.
class TemporarySibling {
 public:
  // Creates the empty file in `destination`'s folder, named `prefix` and a random suffix.
  TemporarySibling(const std::filesystem::path& destination, std::string_view prefix);
  TemporarySibling(const TemporarySibling&) = delete;
  TemporarySibling& operator=(const TemporarySibling&) = delete;
  ~TemporarySibling();

  const std::filesystem::path& path() const { return path_; }
  // Renames the file over the destination; throws std::filesystem::filesystem_error.
  void commit();

 private:
  std::filesystem::path destination_;
  std::filesystem::path path_;
  bool committed_ = false;
};

// Renames `from` to `to`, failing when `to` exists in any form (an empty folder included).
void renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames the file `from` over the file `to` in one step: a reader sees the old file or the new one.
void renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the file `from` over the existing file `to`, with its permissions. The system's error text,
// or "" when the copy succeeded.
std::string copyFileOver(const std::filesystem::path& from, const std::filesystem::path& to);

// A written file. Never inherited by child processes unless passed to one explicitly.
class OutputFile {
 public:
  // Write-only, created, failing when the file exists; owner read and write (0600), plus owner
  // execute (0700) for a program where the system needs that bit to run it.
  static OutputFile createExclusive(const std::filesystem::path& path, bool executable = false);
  // Write-only, created when missing (owner read and write, 0600) or emptied when it exists.
  static OutputFile createOrTruncate(const std::filesystem::path& path);
  // Write-only, created when missing, appending; owner read and write (0600).
  static OutputFile openForAppend(const std::filesystem::path& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();

  // Writes all the bytes; throws std::system_error.
  void write(std::span<const std::byte> bytes);
  // Closes; the system's error text, or "" when the close succeeded. Later calls return "".
  std::string close();
  NativeHandle native() const { return handle_; }

 private:
  OutputFile(NativeHandle handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
  NativeHandle handle_;
  std::filesystem::path path_;
};

}  // namespace pellora::platform
