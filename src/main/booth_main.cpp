// The booth runtime: the role comes from the entry path it is started with.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "server/console.hpp"
#include "server/runtime_entry.hpp"

int main(int argc, char** argv) {
  using namespace pellora::server;
  try {
    RuntimeCommand command = parseRuntimeCommand({argv + 1, argv + argc}, std::filesystem::current_path());
    for (const auto& file : command.envFiles) {
      loadEnvFile(file);
    }
    if (command.role == RuntimeRole::desktop) {
      std::cerr << "The desktop supervisor is not part of this build yet.\n";
      return 1;
    }
    return runStandaloneConsole(command.packageRoot / "public", std::cout, std::cerr);
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << "\n";
    return 1;
  }
}
