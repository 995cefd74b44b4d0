/*
 * Creates owner-only files and folders on POSIX systems, writes them and renames or copies them
 * into place. The three opening functions hand out an OutputFile that owns one descriptor, which
 * write and close use and a move passes on. Failing to create, open, write or rename throws a
 * filesystem_error made from errno, while copyFileOver and close return a text that is empty on
 * success.
 */
#ifndef _WIN32
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/private_files.hpp"

namespace pellora::platform {

namespace {

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

bool createPrivateFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) {
    return true;
  }
  // EEXIST means only that the name is taken, perhaps by a plain file; false does not promise a
  // folder.
  if (errno == EEXIST) {
    return false;
  }
  throwFileError("cannot create directory", folder, errno);
}

void renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
  // Check and rename are one step in the kernel, so nothing can appear at `to` in between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return;
  }
  // EINVAL (file system without the flag) and ENOSYS (kernel without the call) fall through to the
  // check below; other errors, such as EEXIST, are final.
  if (errno != EINVAL && errno != ENOSYS) {
    throwFileError("cannot rename", from, errno);
  }
#endif
  // Without RENAME_NOREPLACE a plain rename would silently replace an empty folder, so look first;
  // the window this leaves is closed by the exclusive steps around it.
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link at `to` also counts as existing.
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) {
    throwFileError("cannot rename", from, EEXIST);
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    throwFileError("cannot rename", from, errno);
  }
}

OutputFile OutputFile::createExclusive(const std::filesystem::path& path, bool executable) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, executable ? 0700 : 0600);
  if (fd < 0) {
    throwFileError("cannot create file", path, errno);
  }
  return OutputFile(fd, path);
}

void renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    throwFileError("cannot rename", from, errno);
  }
}

std::string copyFileOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return ec ? ec.message() : "";
}

OutputFile OutputFile::createOrTruncate(const std::filesystem::path& path) {
  // The mode counts only when the file is created; an existing one keeps its permissions.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    throwFileError("cannot open file", path, errno);
  }
  return OutputFile(fd, path);
}

OutputFile OutputFile::openForAppend(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    throwFileError("cannot open file", path, errno);
  }
  return OutputFile(fd, path);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  // -1 marks an empty object, so its destructor closes nothing.
  other.handle_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // The returned text is dropped here, as in the destructor; a caller who must know of a failed
    // close calls close() first.
    close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() {
  close();
}

void OutputFile::write(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(handle_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      throwFileError("cannot write file", path_, errno);
    }
    // A short write is normal: if 4 of 10 bytes went out, the next pass sends the last 6.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

std::string OutputFile::close() {
  if (handle_ < 0) {
    return "";
  }
  int fd = handle_;
  // Cleared before closing, so a second call cannot close a number that has since been given to
  // another file.
  handle_ = -1;
  if (::close(fd) != 0) {
    return std::filesystem::filesystem_error("cannot close file", path_,
                                             std::error_code(errno, std::generic_category()))
        .what();
  }
  return "";
}

}  // namespace pellora::platform
#endif
