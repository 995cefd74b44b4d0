/*
 * Mounts a size-limited tmpfs on a fresh temporary folder and uses up its space with one-page
 * filler files. The list of fillers records what can be given back, page by page or all at once.
 * Callers check mounted() first, because a failed mount is recorded and not thrown.
 */
#include "support/small_disk.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace pellora::testing {

namespace {

constexpr std::size_t kPage = 4096;

// One page of filler; false once the disk has no page left for it.
bool writePage(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string page(kPage, 'f');
  const bool whole = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
  ::close(fd);
  // A short write leaves a file that filler_ would not know about, so it is removed here.
  if (!whole) ::unlink(file.c_str());
  return whole;
}

}  // namespace

SmallDisk::SmallDisk(std::size_t bytes) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pellora-disk-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // Detaching works even while files on the disk are still open, and it must come before the mount
  // point can be deleted.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void SmallDisk::fillLeaving(std::size_t bytes) {
  while (writePage(path_ / ("filler-" + std::to_string(filler_.size())))) {
    filler_.push_back(path_ / ("filler-" + std::to_string(filler_.size())));
  }
  // Whole pages are freed, so 5000 bytes release two files. Taking them from the back keeps the
  // numbering gapless, and a later fill finds its next name unused.
  for (std::size_t freed = 0; freed < bytes && !filler_.empty(); freed += kPage) {
    std::filesystem::remove(filler_.back());
    filler_.pop_back();
  }
}

void SmallDisk::empty() {
  for (const auto& file : filler_) std::filesystem::remove(file);
  filler_.clear();
}

void SmallDisk::setReadOnly(bool readOnly) {
  unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
  if (::mount(nullptr, path_.c_str(), nullptr, flags, nullptr) != 0) {
    throw std::runtime_error("cannot remount " + path_.string() + ": " + std::to_string(errno));
  }
}

}  // namespace pellora::testing
