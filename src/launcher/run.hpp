// The launcher's whole flow: the mode from the command line, installation, the shortcut step, the
// booth start, and the exit step that reports a failure.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "launcher/launch_desktop.hpp"
#include "launcher/package_image.hpp"
#include "platform/data_folder.hpp"
#include "platform/dialog.hpp"

namespace pellora::launcher {

inline constexpr const char* kNoLocalAppData = "Windows did not provide a Local AppData folder.";
inline constexpr const char* kUpdateMismatch = "the update file does not match the requested release";
inline constexpr const char* kPrepareFailed = "could not prepare the booth package: ";

struct LauncherMode {
  enum class Kind { ordinary, prepareUpdate } kind = Kind::ordinary;
  bool createShortcuts = false;                  // ordinary: "--create-shortcuts" alone
  std::optional<std::string> requestedRevision;  // update mode: present only with exactly one argument
};

// Only the first argument and the count matter; anything unknown is an ordinary start.
LauncherMode parseLauncherMode(const std::vector<std::string>& arguments);

// Offers or refreshes the shortcuts after installation in an ordinary start; throws to have a warning
// shown, which never stops the start.
using ShortcutStep =
    std::function<void(const std::filesystem::path& dataFolder, const std::filesystem::path& revisionFolder,
                       bool createWithoutAsking)>;

struct Launcher {
  std::vector<std::string> arguments;  // after the program path
  platform::EnvironmentLookup environment;
  std::vector<std::string> boothEnvironment;  // what the booth inherits
  PackageImage image;
  LaunchSettings launch;
  ShortcutStep configureShortcuts;  // may be empty
};

// Throws std::runtime_error with the text for the report.
void run(const Launcher& launcher, platform::Dialog& dialog);

// run() and the exit step: 0, or 1 after one report (a box, or a line on `err` in update mode).
int runAndReport(const Launcher& launcher, platform::Dialog& dialog, std::ostream& err);

}  // namespace pellora::launcher
