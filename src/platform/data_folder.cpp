#include "platform/data_folder.hpp"

#include <cstdlib>

namespace pellora::platform {

EnvironmentLookup systemEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
      return std::nullopt;
    }
    return std::string(value);
  };
}

std::optional<std::filesystem::path> localAppDataFolder(const EnvironmentLookup& environment) {
  auto nonEmpty = [&](std::string_view name) -> std::optional<std::string> {
    auto value = environment(name);
    if (value && !value->empty()) {
      return value;
    }
    return std::nullopt;
  };
  if (auto local = nonEmpty("LOCALAPPDATA")) {
    return std::filesystem::path(*local);
  }
#ifndef _WIN32
  if (auto xdg = nonEmpty("XDG_DATA_HOME")) {
    return std::filesystem::path(*xdg);
  }
  if (auto home = nonEmpty("HOME")) {
    return std::filesystem::path(*home) / ".local" / "share";
  }
#endif
  return std::nullopt;
}

}  // namespace pellora::platform
