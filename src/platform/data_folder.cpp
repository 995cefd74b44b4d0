#include "platform/data_folder.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "platform/wide_text.hpp"
#endif

#include "common/utf8_path.hpp"

namespace pellora::platform {

EnvironmentLookup systemEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
#ifdef _WIN32
    // getenv answers in the system's code page; the wide environment keeps every name intact.
    std::wstring wideName = toWide(name);
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
      return std::nullopt;
    }
    std::wstring value(size, L'\0');
    size = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    value.resize(size);
    return fromWide(value);
#else
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
      return std::nullopt;
    }
    return std::string(value);
#endif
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
    return utf8Path(*local);
  }
#ifndef _WIN32
  if (auto xdg = nonEmpty("XDG_DATA_HOME")) {
    return utf8Path(*xdg);
  }
  if (auto home = nonEmpty("HOME")) {
    return utf8Path(*home) / ".local" / "share";
  }
#endif
  return std::nullopt;
}

}  // namespace pellora::platform
