/*
 * Creates, writes, renames and copies files and folders through Win32 calls. No access list is set
 * here, so a new file or folder takes its rights from its parent. openFile turns a failed open
 * into an exception, so an OutputFile built from it starts with a usable handle, and null then
 * marks one that was closed or moved from. copyFileOver and close return an error text instead of
 * throwing.
 */
#ifdef _WIN32
#include <windows.h>

#include <system_error>

#include "platform/private_files.hpp"
#include "platform/wide_text.hpp"

namespace pellora::platform {

namespace {

// The codes are Win32 ones, so they need system_category; generic_category would read them as
// errno values.
[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, DWORD error) {
  throw std::filesystem::filesystem_error(what, path,
                                          std::error_code(static_cast<int>(error), std::system_category()));
}

// Handles are created non-inheritable (a null SECURITY_ATTRIBUTES); a child gets one only through
// an explicit handle list.
HANDLE openFile(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  // Sharing all three ways lets others read, write, rename or delete the file while it is open
  // here.
  HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throwFileError("cannot open file", path, GetLastError());
  }
  return handle;
}

}  // namespace

bool createPrivateFolder(const std::filesystem::path& folder) {
  if (CreateDirectoryW(folder.c_str(), nullptr)) {
    return true;
  }
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) {
    return false;
  }
  throwFileError("cannot create directory", folder, error);
}

void renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  // With no flags the call fails when `to` exists, and it does not fall back to copying across
  // volumes.
  if (!MoveFileExW(from.c_str(), to.c_str(), 0)) {
    throwFileError("cannot rename", from, GetLastError());
  }
}

OutputFile OutputFile::createExclusive(const std::filesystem::path& path, bool /*executable*/) {
  // CREATE_NEW fails if the name exists. The flag for executables has no use, as Windows has no
  // execute mode bit.
  return OutputFile(openFile(path, GENERIC_WRITE, CREATE_NEW), path);
}

void renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    throwFileError("cannot rename", from, GetLastError());
  }
}

std::string copyFileOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  // FALSE is the "fail if it exists" argument, so an existing target is overwritten.
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
    return systemErrorText(GetLastError());
  }
  return "";
}

OutputFile OutputFile::createOrTruncate(const std::filesystem::path& path) {
  return OutputFile(openFile(path, GENERIC_WRITE, CREATE_ALWAYS), path);
}

OutputFile OutputFile::openForAppend(const std::filesystem::path& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the end, as O_APPEND does.
  return OutputFile(openFile(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS), path);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = nullptr;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = nullptr;
  }
  return *this;
}

OutputFile::~OutputFile() {
  close();
}

void OutputFile::write(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so large spans go out in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three calls.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) {
      throwFileError("cannot write file", path_, GetLastError());
    }
    // Advances by what was really written, which may be less than the chunk.
    bytes = bytes.subspan(written);
  }
}

std::string OutputFile::close() {
  if (handle_ == nullptr) {
    return "";
  }
  HANDLE handle = handle_;
  // Cleared first, so the destructor does not close the same handle again after an explicit close.
  handle_ = nullptr;
  if (!CloseHandle(handle)) {
    return std::filesystem::filesystem_error(
               "cannot close file", path_,
               std::error_code(static_cast<int>(GetLastError()), std::system_category()))
        .what();
  }
  return "";
}

}  // namespace pellora::platform
#endif
