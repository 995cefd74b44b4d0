// The program's arguments as UTF-8 text, whatever the system's code page.
#pragma once

#include <string>
#include <vector>

namespace pellora::platform {

// Everything after the program name. On Windows the narrow argv is in the ANSI code page, so the
// wide command line is read instead.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace pellora::platform
