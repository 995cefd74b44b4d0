#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/standard_streams.hpp"

namespace pellora::platform {

namespace {

FileIdentity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

std::optional<OpenFile> standardErrorFile() {
  struct stat info {};
  if (::fstat(STDERR_FILENO, &info) != 0) return std::nullopt;
  return OpenFile{identityOf(info), static_cast<std::uint64_t>(info.st_size)};
}

std::optional<FileIdentity> fileAt(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return identityOf(info);
}

namespace {

bool lockStandardError(short type, int command) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(STDERR_FILENO, command, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

// A record lock belongs to the process, so it also keeps apart two processes that share one open
// description of the file (as the launcher's children do), which flock() would not.
StandardErrorLock::StandardErrorLock() : held_(lockStandardError(F_WRLCK, F_SETLKW)) {}

void StandardErrorLock::release() {
  if (held_) lockStandardError(F_UNLCK, F_SETLK);
  held_ = false;
}

void redirectStandardStreams(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
  struct stat output {
  }, error{};
  const bool outputShared = ::fstat(STDOUT_FILENO, &output) == 0 && ::fstat(STDERR_FILENO, &error) == 0 &&
                            identityOf(output) == identityOf(error);
  std::fflush(stdout);
  std::fflush(stderr);
  // dup2 leaves the standard descriptors inheritable, as they were.
  if (outputShared) ::dup2(fd, STDOUT_FILENO);
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
}

}  // namespace pellora::platform
