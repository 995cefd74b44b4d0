#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <system_error>

#include "common/utf8_path.hpp"
#include "platform/standard_streams.hpp"

namespace pellora::platform {

namespace {

// The handle behind a C runtime descriptor: what std::cerr and printf write through.
HANDLE runtimeHandle(int fd) {
  intptr_t handle = _get_osfhandle(fd);
  return handle == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

std::optional<OpenFile> fileOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetFileInformationByHandle(handle, &info)) {
    return std::nullopt;
  }
  // Only files in the one log folder are compared, all on one volume, so the file index says which
  // file it is; the volume's serial number is left out because Wine does not always give it.
  OpenFile file;
  file.identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  file.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return file;
}

}  // namespace

std::optional<OpenFile> standardErrorFile() {
  return fileOf(runtimeHandle(2));
}

std::optional<FileIdentity> fileAt(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  auto file = fileOf(handle);
  CloseHandle(handle);
  if (!file) return std::nullopt;
  return file->identity;
}

StandardErrorLock::StandardErrorLock() = default;

void StandardErrorLock::release() {}

void redirectStandardStreams(const std::filesystem::path& path) {
  // Shared for deletion, as the launcher opens booth.log, so that the next rotation can rename it
  // while the other process still has it open.
  HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "cannot open " + utf8Text(path));
  }
  // Binary: a text-mode descriptor would write more bytes than the log counted against its bound.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    throw std::system_error(EBADF, std::generic_category(), "cannot open " + utf8Text(path));
  }
  auto output = fileOf(runtimeHandle(1));
  auto error = fileOf(runtimeHandle(2));
  const bool outputShared = output && error && output->identity == error->identity;
  std::fflush(stdout);
  std::fflush(stderr);
  // Children take their streams from the process's standard handles, not from the runtime's.
  if (outputShared && _dup2(fd, 1) == 0) SetStdHandle(STD_OUTPUT_HANDLE, runtimeHandle(1));
  if (_dup2(fd, 2) == 0) SetStdHandle(STD_ERROR_HANDLE, runtimeHandle(2));
  _close(fd);
}

}  // namespace pellora::platform
