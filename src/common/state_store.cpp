#include "common/state_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "common/crypto.hpp"
#include "common/ids.hpp"

namespace pellora::state {
namespace {

namespace fs = std::filesystem;

// The show record may reach about 4 MiB compact; indented it grows several times.
constexpr std::size_t kMaxStateBytes = 64 * 1024 * 1024;

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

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

void removeQuietly(const fs::path& path) {
  ::unlink(path.c_str());
}

bool isFolder(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Like `mkdir -p`, but every folder it creates is private to the booth's user; folders that already
// exist keep their permissions.
void makeFolders(const fs::path& folder) {
  if (folder.empty()) return;
  if (::mkdir(folder.c_str(), 0700) == 0) return;
  int error = errno;
  if (error == ENOENT && folder.has_parent_path() && folder.parent_path() != folder) {
    makeFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) == 0) return;
    error = errno;
  }
  if (error == EEXIST) {
    if (isFolder(folder)) return;
    error = ENOTDIR;
  }
  fail(error, "Could not create the folder " + folder.string());
}

// Makes a completed rename survive a power cut: the new directory entry is on disk only once the
// folder itself has been flushed. Some file systems cannot flush folders; the rename has already
// replaced the file by then, so a failure here is not reported as a failed write.
void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Creates `temp` exclusively with mode 0600, writes all bytes, flushes them to the device and renames
// the file over `target`. Whatever fails, no temporary file of ours is left behind; a file that was
// already at the temporary name is not ours and stays.
void replaceAtomically(const fs::path& target, const fs::path& temp, std::span<const std::uint8_t> bytes) {
  FileDescriptor fd(::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
  if (fd.get() < 0) fail(errno, "Could not write " + target.string());
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      fd.close();
      removeQuietly(temp);
      fail(error, "Could not write " + target.string());
    }
    done += static_cast<std::size_t>(written);
  }
  if (::fsync(fd.get()) != 0 || fd.close() != 0) {
    int error = errno;
    if (fd.get() >= 0) fd.close();
    removeQuietly(temp);
    fail(error, "Could not write " + target.string());
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int error = errno;
    removeQuietly(temp);
    fail(error, "Could not replace " + target.string());
  }
}

bool isMediaId(std::string_view id) {
  if (id.size() != 64) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

json::Value readState(const fs::path& file, const json::Value& fallback) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return fallback;
    fail(errno, "Could not read " + file.string());
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      fail(errno, "Could not read " + file.string());
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
    if (text.size() > kMaxStateBytes) {
      throw std::runtime_error("Could not read " + file.string() + ": the file is larger than 64 MiB.");
    }
  }
  // A parse failure keeps its own message: that is the sentence start-up stops with.
  return json::parse(text, json::ParseLimits{.maxBytes = kMaxStateBytes});
}

void writeState(const fs::path& file, const json::Value& value) {
  makeFolders(file.parent_path());
  fs::path temp = file.native() + "." + crypto::toHex(crypto::randomBytes(8)) + ".tmp";
  std::string text = json::stringify(value, 2);
  text += '\n';
  replaceAtomically(file, temp, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  syncFolder(file.parent_path());
}

void storeMedia(const fs::path& stateDir, std::string_view mediaId, std::span<const std::uint8_t> bytes) {
  // The identifier becomes a file name; only a SHA-256 in lower-case hex is safe to join to the folder.
  if (!isMediaId(mediaId)) {
    throw std::invalid_argument("A media identifier must be 64 lower-case hexadecimal digits.");
  }
  fs::path folder = stateDir / "timeline-music";
  makeFolders(folder);
  fs::path target = folder / std::string(mediaId);
  // Two stores of one identifier carry the same bytes, so whichever rename lands last is correct.
  replaceAtomically(target, target.native() + "." + ids::newUuid(), bytes);
  syncFolder(folder);
}

}  // namespace pellora::state
