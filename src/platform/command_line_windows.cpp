/*
 * Splits the process's wide command line and converts each argument, skipping the program name at
 * index 0.
 */
#include <windows.h>

#include <shellapi.h>

#include "platform/command_line.hpp"
#include "platform/wide_text.hpp"

namespace pellora::platform {

std::vector<std::string> commandLineArguments(int /*argc*/, char** /*argv*/) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // A failed split returns null, which yields an empty list.
  for (int i = 1; wide != nullptr && i < count; ++i) {
    arguments.push_back(fromWide(wide[i]));
  }
  LocalFree(wide);
  return arguments;
}

}  // namespace pellora::platform
