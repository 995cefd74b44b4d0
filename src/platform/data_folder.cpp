/*
 * Finds the user's data folder from environment variables, which the folder functions read only
 * through the lookup passed to them. Values travel as text and become paths in the last step,
 * through utf8Path. A variable that is set but empty counts as missing, so the next candidate is
 * tried.
 */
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
    // Without a buffer the call returns the length including the terminating NUL; the second call
    // returns it without. For C:\X that is 5, then 4, and the resize drops the spare character.
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
      return std::nullopt;
    }
    std::wstring value(size, L'\0');
    size = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    value.resize(size);
    return fromWide(value);
#else
    // getenv needs a terminating NUL, which a string_view does not promise, hence the temporary
    // string.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
      return std::nullopt;
    }
    return std::string(value);
#endif
  };
}

std::optional<std::string> nonEmptyVariable(const EnvironmentLookup& environment, std::string_view name) {
  auto value = environment(name);
  if (value && !value->empty()) {
    return value;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> xdgDataHome(const EnvironmentLookup& environment) {
  if (auto xdg = nonEmptyVariable(environment, "XDG_DATA_HOME")) {
    return utf8Path(*xdg);
  }
  if (auto home = nonEmptyVariable(environment, "HOME")) {
    return utf8Path(*home) / ".local" / "share";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> localAppDataFolder(const EnvironmentLookup& environment) {
  if (auto local = nonEmptyVariable(environment, "LOCALAPPDATA")) {
    return utf8Path(*local);
  }
#ifndef _WIN32
  return xdgDataHome(environment);
#else
  return std::nullopt;
#endif
}

}  // namespace pellora::platform
