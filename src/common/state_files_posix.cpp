#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "common/state_files.hpp"
#include "common/storage_failure.hpp"

namespace pellora::state::files {
namespace {

namespace fs = std::filesystem;

// The code is passed in, not read from errno here, because cleanup calls before the throw may
// overwrite errno.
[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// A failed step of a write: the disk's own refusals are told apart, so the user hears which.
[[noreturn]] void failWriting(int error, const std::string& what) {
  const std::error_code code(error, std::generic_category());
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      throw StorageFailure(StorageFailure::Kind::diskFull, code, what);
    case EROFS:
    case EACCES:
    case EPERM:
      throw StorageFailure(StorageFailure::Kind::readOnly, code, what);
    default:
      fail(error, what);
  }
}

// Sole owner of a descriptor, with a negative value meaning there is nothing to close. Copying is
// disabled because a second close could hit a number already reused for another file.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // close() reports late write errors (for example on network file systems), so its result counts.
  int close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

bool isFolder(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void makePrivateFolders(const fs::path& folder) {
  if (folder.empty()) return;
  if (::mkdir(folder.c_str(), 0700) == 0) return;
  int error = errno;
  if (error == ENOENT && folder.has_parent_path() && folder.parent_path() != folder) {
    makePrivateFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) == 0) return;
    error = errno;
  }
  if (error == EEXIST) {
    if (isFolder(folder)) return;
    error = ENOTDIR;
  }
  failWriting(error, "Could not create the folder " + folder.string());
}

// The new directory entry is on disk only once the folder itself has been flushed. Some file systems cannot
// flush folders; the rename has already replaced the file by then, so a failure here is not reported as a
// failed write.
void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void removeQuietly(const fs::path& file) {
  ::unlink(file.c_str());
}

// The temporary file is created with mode 0600.
void writeTemporary(const fs::path& target, const fs::path& temp, std::span<const std::uint8_t> bytes) {
  FileDescriptor fd(::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
  if (fd.get() < 0) failWriting(errno, "Could not write " + target.string());
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      fd.close();
      removeQuietly(temp);
      failWriting(error, "Could not write " + target.string());
    }
    done += static_cast<std::size_t>(written);
  }
  if (::fsync(fd.get()) != 0 || fd.close() != 0) {
    int error = errno;
    if (fd.get() >= 0) fd.close();
    removeQuietly(temp);
    failWriting(error, "Could not write " + target.string());
  }
}

void renameOver(const fs::path& target, const fs::path& temp) {
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int error = errno;
    removeQuietly(temp);
    failWriting(error, "Could not replace " + target.string());
  }
}

bool readWholeFile(const fs::path& file, std::size_t maxBytes, std::string& text) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return false;
    fail(errno, "Could not read " + file.string());
  }
  text.clear();
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      fail(errno, "Could not read " + file.string());
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
    // Exactly maxBytes is accepted. Checking after each block limits the excess held in memory to
    // one buffer.
    if (text.size() > maxBytes) {
      throw std::runtime_error("Could not read " + file.string() + ": the file is larger than " +
                               std::to_string(maxBytes / (1024 * 1024)) + " MiB.");
    }
  }
  return true;
}

}  // namespace pellora::state::files
