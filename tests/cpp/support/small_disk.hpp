// A small tmpfs mounted on a temporary folder: a real disk that fills up or turns read-only under
// the code being tested. Mounting needs root (or CAP_SYS_ADMIN); a test that cannot have one skips
// with the reason (SKIP_WITHOUT_SMALL_DISK).
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace pellora::testing {

class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return path_; }

  // Takes every free page with filler files, then gives `bytes` (rounded up to whole pages) back.
  void fillLeaving(std::size_t bytes);
  // Removes the filler.
  void empty();
  void setReadOnly(bool readOnly);

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  std::vector<std::filesystem::path> filler_;
};

}  // namespace pellora::testing

#define SKIP_WITHOUT_SMALL_DISK(disk) \
  if (!(disk).mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)"
