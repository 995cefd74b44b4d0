// Which file this process's standard output and error write to, and pointing them at another one:
// what booth.log's rotation needs from the system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace pellora::platform {

// A file as the system knows it, whatever name it has now.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct OpenFile {
  FileIdentity identity;
  std::uint64_t size = 0;
};

// What standard error writes to; nothing when the system cannot say (no stream, or not a file).
std::optional<OpenFile> standardErrorFile();

// The file at `path` now; nothing when there is none.
std::optional<FileIdentity> fileAt(const std::filesystem::path& path);

// While it is held, other processes taking it on the same file wait: a record lock on the file that
// standard error writes to when it is taken. On Windows it holds nothing, since a locked range there
// fails other processes' writes instead of making them wait. Not taken when the stream is no file.
class StandardErrorLock {
 public:
  StandardErrorLock();
  ~StandardErrorLock() { release(); }
  StandardErrorLock(const StandardErrorLock&) = delete;
  StandardErrorLock& operator=(const StandardErrorLock&) = delete;
  void release();

 private:
  bool held_ = false;
};

// Opens `path` for appending (created owner-only when missing) and points standard error, and
// standard output when it writes to the same place as standard error, at it. Children started
// afterwards inherit the new streams. Throws std::system_error when `path` cannot be opened.
void redirectStandardStreams(const std::filesystem::path& path);

}  // namespace pellora::platform
