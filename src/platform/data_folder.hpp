// The user's local application-data folder, under which the booth keeps its data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::platform {

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Reads the process environment.
EnvironmentLookup systemEnvironment();

// The variable's value when it is set and not empty.
std::optional<std::string> nonEmptyVariable(const EnvironmentLookup& environment, std::string_view name);

// The user's XDG data folder: XDG_DATA_HOME, then HOME/.local/share; nothing without either.
std::optional<std::filesystem::path> xdgDataHome(const EnvironmentLookup& environment);

// LOCALAPPDATA when set and not empty; elsewhere than Windows then XDG_DATA_HOME, then
// HOME/.local/share. Nothing when none of these is available.
std::optional<std::filesystem::path> localAppDataFolder(const EnvironmentLookup& environment);

}  // namespace pellora::platform
