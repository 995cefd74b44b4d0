/*
 * Copies the arguments unchanged; argc 3 gives two strings.
 */
#include "platform/command_line.hpp"

namespace pellora::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return {argv + 1, argv + argc};
}

}  // namespace pellora::platform
