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

// LOCALAPPDATA when set and not empty; elsewhere than Windows then XDG_DATA_HOME, then
// HOME/.local/share. Nothing when none of these is available.
std::optional<std::filesystem::path> localAppDataFolder(const EnvironmentLookup& environment);

}  // namespace pellora::platform
