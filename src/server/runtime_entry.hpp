// The booth runtime's command line: "[--env-file-if-exists=.env] <entry>", where the entry path names
// the role (".../server" or ".../lib/console": the stand-alone console; ".../lib/desktop": the desktop
// supervisor) and its folder is the package root holding `public/`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellora::server {

enum class RuntimeRole { console, desktop };

struct RuntimeCommand {
  std::vector<std::filesystem::path> envFiles;  // loaded when they exist
  std::filesystem::path entry;                  // absolute
  RuntimeRole role = RuntimeRole::console;
  std::filesystem::path packageRoot;
};

// Throws std::runtime_error with a usage sentence for a command line it cannot read.
RuntimeCommand parseRuntimeCommand(const std::vector<std::string>& arguments,
                                   const std::filesystem::path& workingDir);

// The variables of a ".env" file: KEY=VALUE lines, "#" comments, optional "export ", values optionally
// in single, double or back quotes (double quotes turn \n into a line feed).
std::vector<std::pair<std::string, std::string>> parseEnvFile(std::string_view text);

// Sets the file's variables that are not already in the environment; a missing file is skipped.
void loadEnvFile(const std::filesystem::path& file);

}  // namespace pellora::server
