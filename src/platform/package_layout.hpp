// Where things sit in a booth package and in the data folder. The launcher, the release selector and
// the packager must agree on these names, so they are written down once here (the packager reads
// kRuntimeName out of this file).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::platform {

// The package's runtime executable, in the package's "runtime" folder.
inline constexpr std::string_view kRuntimeName = "pellora-booth";

#ifdef _WIN32
inline constexpr std::string_view kExecutableSuffix = ".exe";
#else
inline constexpr std::string_view kExecutableSuffix = "";
#endif

inline constexpr std::string_view kDataFolderName = "Pellora Lighting";
inline constexpr std::string_view kVersionsFolderName = "versions";
inline constexpr std::string_view kBuildRecordName = "booth-build.json";
inline constexpr std::string_view kActiveReleaseName = "active-booth.json";
inline constexpr std::string_view kBoothLogName = "booth.log";
inline constexpr std::string_view kEnvOption = "--env-file-if-exists=.env";
inline constexpr std::string_view kReadyFileVariable = "PELLORA_DESKTOP_READY_FILE";

// <root>/runtime/pellora-booth (".exe" on Windows).
std::filesystem::path runtimeExecutable(const std::filesystem::path& packageRoot);
// <root>/lib/desktop, the entry that makes the runtime the desktop supervisor.
std::filesystem::path desktopEntry(const std::filesystem::path& packageRoot);

// The target this process was built for: "windows-x64", "macos-arm64", "macos-x64", "linux-x64",
// "linux-arm64"; nothing on other systems or processors. A package built for this target is the one
// that runs supervised here.
std::optional<std::string> platformTarget();

}  // namespace pellora::platform
