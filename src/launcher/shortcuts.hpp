// The shortcut step of an ordinary start: the first start asks whether to put shortcuts on the
// desktop and among the user's programs; the shortcuts open a copy of the launcher kept in the data
// folder, so they keep working when the downloaded file is moved or deleted, and every later start
// from elsewhere refreshes that copy. The answer is remembered in a choice file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/dialog.hpp"

namespace pellora::launcher {

inline constexpr const char* kShortcutsChoiceFile = "shortcuts-choice.txt";
inline constexpr const char* kLauncherCopyName = "Pellora Lighting Booth.exe";
inline constexpr const char* kIconCopyName = "Pellora Lighting Booth.ico";
inline constexpr const char* kShortcutQuestion = "Add shortcuts to your Desktop and Start Menu?";

// What the step needs from the system, so that tests can stand in for it.
struct ShortcutSystem {
  std::function<std::filesystem::path()> runningLauncher;
  // Creates or updates both shortcuts to open `launcherCopy` with `iconCopy`; throws with the reason.
  std::function<void(const std::filesystem::path& launcherCopy, const std::filesystem::path& iconCopy)>
      createLinks;
};

// Throws std::runtime_error (or std::filesystem::filesystem_error) with the text for the warning.
void configureShortcuts(const std::filesystem::path& dataFolder, const std::filesystem::path& revisionFolder,
                        bool createWithoutAsking, platform::Dialog& dialog, const ShortcutSystem& system);

// Puts a copy of `source` at `destination` as a whole, through a temporary copy beside it.
void replaceShortcutFile(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace pellora::launcher
