/*
 * Filters a copy of the environment for the browser opener, leaving the caller's list unchanged;
 * names from the env files are matched exactly, with case, and the PELLORA_ prefix likewise.
 */
#include "desktop/browser_environment.hpp"

#include <algorithm>

#include "platform/process.hpp"

namespace pellora::desktop {

std::vector<std::string> browserEnvironment(const std::vector<std::string>& environment,
                                            const std::vector<std::string>& envFileNames) {
  std::vector<std::string> result = environment;
  platform::removeVariables(result, [&](std::string_view name) {
    return name.starts_with("PELLORA_") ||
           std::find(envFileNames.begin(), envFileNames.end(), name) != envFileNames.end();
  });
  return result;
}

}  // namespace pellora::desktop
