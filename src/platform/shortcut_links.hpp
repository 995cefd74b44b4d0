// The two shortcuts that open the booth: one on the user's desktop and one among the user's programs.
// On Windows they are "Pellora Lighting Booth.lnk" in the DesktopDirectory and Programs special
// folders, made by Windows PowerShell; elsewhere they are "Pellora Lighting Booth.desktop" entries in
// the XDG desktop folder and the user's applications folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/data_folder.hpp"
#include "platform/process.hpp"

namespace pellora::platform {

inline constexpr const char* kShortcutDescription = "Open Pellora Lighting Booth";

// Creates both shortcuts, or updates them when they already open `program`. When a shortcut of that
// name opens something else, neither is changed. `environment` is the process environment the
// system's helpers are started with. Throws std::runtime_error with the reason.
void createShortcutLinks(const std::filesystem::path& program, const std::filesystem::path& icon,
                         const EnvironmentLookup& lookup, const std::vector<std::string>& environment);

// --- Windows: the PowerShell script and how it is started (plain text, testable anywhere) ---

inline constexpr const char* kNoSystemRoot = "Windows did not provide a SystemRoot folder.";

// The fixed script; it reads PELLORA_SHORTCUT_TARGET and PELLORA_SHORTCUT_ICON.
const std::string& shortcutScript();
// Base64 (with padding) of the script's UTF-16 little-endian bytes, as -EncodedCommand takes it.
std::string encodePowerShellCommand(const std::string& asciiScript);
// powershell.exe under `systemRoot` with the encoded script, hidden, with `environment` plus the two
// variables added last.
ProcessOptions shortcutCommand(const std::filesystem::path& systemRoot, std::vector<std::string> environment,
                               const std::filesystem::path& program, const std::filesystem::path& icon);
// "could not add the shortcuts: <how it ended> <its output, trimmed>".
std::string shortcutFailure(const std::string& howItEnded, const std::string& output);

// --- Elsewhere: desktop entries (plain text, testable anywhere) ---

inline constexpr const char* kDesktopEntryName = "Pellora Lighting Booth.desktop";

// The entry's text; throws std::runtime_error for a path no entry can hold (a line break in it).
std::string desktopEntryText(const std::filesystem::path& program, const std::filesystem::path& icon);
// The program an existing entry opens: the first word of its Exec line, unquoted. Empty when the
// text has none.
std::string desktopEntryProgram(const std::string& text);
// The XDG desktop folder: XDG_DESKTOP_DIR, then the user-dirs.dirs file, then HOME/Desktop.
std::filesystem::path desktopFolder(const EnvironmentLookup& lookup);
// The user's applications folder: XDG_DATA_HOME/applications, then HOME/.local/share/applications.
std::filesystem::path applicationsFolder(const EnvironmentLookup& lookup);

}  // namespace pellora::platform
