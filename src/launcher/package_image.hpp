// The package a launcher carries: the archive's bytes in its own image and the build revision fixed
// into it at build time.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace pellora::launcher {

struct PackageImage {
  std::span<const std::byte> archive;
  std::string revision;  // 40 lower-case hexadecimal digits, equal to the build record's
};

}  // namespace pellora::launcher
