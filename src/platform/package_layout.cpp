/*
 * Builds paths inside a package and derives the target's name from compiler macros, without
 * touching the file system.
 */
#include "platform/package_layout.hpp"

namespace pellora::platform {

std::filesystem::path runtimeExecutable(const std::filesystem::path& packageRoot) {
  // The suffix is joined to the name as text; another / would make it a path element of its own.
  return packageRoot / "runtime" / (std::string(kRuntimeName) + std::string(kExecutableSuffix));
}

std::filesystem::path desktopEntry(const std::filesystem::path& packageRoot) {
  return packageRoot / "lib" / "desktop";
}

std::optional<std::string> platformTarget() {
#if defined(__x86_64__) || defined(_M_X64)
  constexpr const char* processor = "x64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  constexpr const char* processor = "arm64";
#else
  constexpr const char* processor = nullptr;
#endif
  // Must come before the string_view below, which may not be built from a null pointer.
  if (processor == nullptr) {
    return std::nullopt;
  }
#if defined(_WIN32)
  // On Windows only x64 has a target name; an ARM64 build gets nothing.
  if (std::string_view(processor) != "x64") {
    return std::nullopt;
  }
  return std::string("windows-") + processor;
#elif defined(__APPLE__)
  return std::string("macos-") + processor;
#elif defined(__linux__)
  return std::string("linux-") + processor;
#else
  return std::nullopt;
#endif
}

}  // namespace pellora::platform
