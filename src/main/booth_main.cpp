// The booth runtime: the role comes from the entry path it is started with.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/log_stream.hpp"
#include "desktop/desktop_entry.hpp"
#include "platform/command_line.hpp"
#include "platform/data_folder.hpp"
#include "platform/fine_timers.hpp"
#include "platform/log_file.hpp"
#include "server/console.hpp"
#include "server/runtime_entry.hpp"

namespace {

// Everything after the entry belongs to the role ("--managed-booth" for the desktop entry).
std::pair<std::vector<std::string>, std::vector<std::string>> splitRoleArguments(
    const std::vector<std::string>& arguments) {
  // The first argument without a leading dash is the entry path and stays in the first list.
  // "--env-file-if-exists=.env lib/desktop --managed-booth" splits into the first two and
  // "--managed-booth".
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!arguments[i].starts_with("-")) {
      return {{arguments.begin(), arguments.begin() + static_cast<long>(i) + 1},
              {arguments.begin() + static_cast<long>(i) + 1, arguments.end()}};
    }
  }
  // Without an entry path everything goes to the runtime parser and the role gets nothing.
  return {arguments, {}};
}

// Lists the names a file defines, leaving out the values. A file that cannot be opened gives an
// empty list, not an error.
std::vector<std::string> variableNames(const std::filesystem::path& file) {
  std::vector<std::string> names;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return names;
  }
  std::stringstream text;
  text << in.rdbuf();
  for (const auto& [name, value] : pellora::server::parseEnvFile(text.str())) {
    names.push_back(name);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pellora;
  // The output threads keep a 33.33 ms frame grid and a 1 ms DMX break.
  platform::FineTimers fineTimers;
  // Every failure line goes through one log, which keeps lines short, floods brief and booth.log
  // within its bound.
  platform::BoothLog boothLog = platform::BoothLog::fromEnvironment(platform::systemEnvironment());
  LogStream log([&boothLog](std::string_view line) { boothLog.write(line); });
  try {
    auto [runtimeArguments, roleArguments] = splitRoleArguments(platform::commandLineArguments(argc, argv));
    server::RuntimeCommand command =
        server::parseRuntimeCommand(runtimeArguments, std::filesystem::current_path());
    std::vector<std::string> envFileNames;
    for (const auto& file : command.envFiles) {
      server::loadEnvFile(file);
      for (auto& name : variableNames(file)) {
        envFileNames.push_back(std::move(name));
      }
    }
    if (command.role == server::RuntimeRole::desktop) {
      desktop::DesktopEntry entry{command.packageRoot, roleArguments, envFileNames, {}};
      return desktop::runDesktopEntry(entry, std::cout, log);
    }
    if (!roleArguments.empty()) {
      throw std::runtime_error(
          "Usage: pellora-booth [--env-file-if-exists=.env] <server | lib/console | lib/desktop>");
    }
    return server::runStandaloneConsole(command.packageRoot / "public", std::cout, log);
  } catch (const std::exception& failure) {
    log << failure.what() << std::endl;
    return 1;
  }
}
