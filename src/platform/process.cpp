/*
 * Turns an exit status into text and edits environments held as lists of "NAME=value" entries,
 * where setVariable relies on removeVariables to drop old entries.
 */
#include "platform/process.hpp"

#include <algorithm>

namespace pellora::platform {

std::string ExitStatus::describe() const {
  if (code) {
    // A code takes precedence over the signal; with neither set, the result is "signal: 0".
    return *code == 0 ? "<nil>" : "exit status " + std::to_string(*code);
  }
  switch (signal) {
    case 9:
      return "signal: killed";
    case 15:
      return "signal: terminated";
    case 6:
      return "signal: aborted";
    case 11:
      return "signal: segmentation fault";
    default:
      return "signal: " + std::to_string(signal);
  }
}

void setVariable(std::vector<std::string>& environment, std::string_view name, std::string_view value) {
  removeVariables(environment, [&](std::string_view entryName) { return entryName == name; });
  // Earlier duplicates are gone by now, so exactly one entry of this name remains, at the end.
  environment.push_back(std::string(name) + "=" + std::string(value));
}

void removeVariables(std::vector<std::string>& environment,
                     const std::function<bool(std::string_view name)>& matches) {
  std::erase_if(environment, [&](const std::string& entry) {
    // Windows keeps per-drive folders in variables named "=C:", so the name ends at the first "="
    // after the first character.
    std::size_t equals = entry.find('=', 1);
    // "=C:=C:\dir" yields the name "=C:"; an entry with no such "=" is passed whole.
    return matches(std::string_view(entry).substr(0, equals));
  });
}

}  // namespace pellora::platform
