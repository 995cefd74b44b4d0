#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

#include "common/state_files.hpp"
#include "common/storage_failure.hpp"

namespace pellora::state::files {
namespace {

namespace fs = std::filesystem;

// Win32 codes belong to system_category, which supplies their message text; generic_category would
// read them as errno values.
[[noreturn]] void fail(DWORD error, const std::string& what) {
  throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

// A failed step of a write: the disk's own refusals are told apart, so the user hears which. Access
// denied counts as a folder that cannot be written only where a file or folder is being created: on
// a rename it more often means another program holds the old file open.
[[noreturn]] void failWriting(DWORD error, const std::string& what, bool creating) {
  const std::error_code code(static_cast<int>(error), std::system_category());
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
    throw StorageFailure(StorageFailure::Kind::diskFull, code, what);
  }
  if (error == ERROR_WRITE_PROTECT || (creating && error == ERROR_ACCESS_DENIED)) {
    throw StorageFailure(StorageFailure::Kind::readOnly, code, what);
  }
  fail(error, what);
}

// The name as UTF-8 for messages; path::string() would go through the system's code page.
std::string nameOf(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Sole owner of a file handle. The empty state is INVALID_HANDLE_VALUE, not null, because that is
// what CreateFileW returns on failure.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool close() {
    bool ok = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

bool isFolder(const fs::path& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // The failure value has every bit set, the directory bit included, so it must be ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// A new folder under the user's profile inherits the profile's owner-only access list.
void makePrivateFolders(const fs::path& folder) {
  if (folder.empty()) return;
  if (CreateDirectoryW(folder.c_str(), nullptr)) return;
  DWORD error = GetLastError();
  if (error == ERROR_PATH_NOT_FOUND && folder.has_parent_path() && folder.parent_path() != folder) {
    makePrivateFolders(folder.parent_path());
    if (CreateDirectoryW(folder.c_str(), nullptr)) return;
    error = GetLastError();
  }
  if (error == ERROR_ALREADY_EXISTS) {
    if (isFolder(folder)) return;
    error = ERROR_DIRECTORY;
  }
  failWriting(error, "Could not create the folder " + nameOf(folder), true);
}

// MoveFileEx with MOVEFILE_WRITE_THROUGH returns once the rename is on disk; no folder flush exists.
void syncFolder(const fs::path& /*folder*/) {}

void removeQuietly(const fs::path& file) {
  DeleteFileW(file.c_str());
}

void writeTemporary(const fs::path& target, const fs::path& temp, std::span<const std::uint8_t> bytes) {
  Handle file(
      CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE)
    failWriting(GetLastError(), "Could not write " + nameOf(target), true);
  auto discard = [&](DWORD error) {
    if (file.get() != INVALID_HANDLE_VALUE) file.close();
    DeleteFileW(temp.c_str());
    failWriting(error, "Could not write " + nameOf(target), false);
  };
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) discard(GetLastError());
    bytes = bytes.subspan(written);
  }
  if (!FlushFileBuffers(file.get()) || !file.close()) discard(GetLastError());
}

void renameOver(const fs::path& target, const fs::path& temp) {
  if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    failWriting(error, "Could not replace " + nameOf(target), false);
  }
}

bool readWholeFile(const fs::path& file, std::size_t maxBytes, std::string& text) {
  // Full sharing lets other processes open the file to write, rename or delete it while it is
  // being read.
  Handle handle(CreateFileW(file.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A missing parent folder counts as a missing file too; `text` is then left as it was.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    fail(error, "Could not read " + nameOf(file));
  }
  text.clear();
  char buffer[65536];
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(handle.get(), buffer, sizeof buffer, &count, nullptr)) {
      fail(GetLastError(), "Could not read " + nameOf(file));
    }
    if (count == 0) break;
    text.append(buffer, count);
    // The limit is checked after each block, so a file of exactly maxBytes passes and reading
    // stops soon after the limit is crossed.
    if (text.size() > maxBytes) {
      throw std::runtime_error("Could not read " + nameOf(file) + ": the file is larger than " +
                               std::to_string(maxBytes / (1024 * 1024)) + " MiB.");
    }
  }
  return true;
}

}  // namespace pellora::state::files
