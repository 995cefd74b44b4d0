/*
 * Resolves the kernel's /proc/self/exe link, and compares paths purely by their text.
 */
#include "platform/own_executable.hpp"

namespace pellora::platform {

std::filesystem::path ownExecutablePath() {
  return std::filesystem::read_symlink("/proc/self/exe");
}

// Symbolic links are not followed: a/./b equals a/b, but a link and its target differ.
bool sameFileName(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

}  // namespace pellora::platform
