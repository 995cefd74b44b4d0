// The desktop entry's top level: the managed booth when started as one by the supervisor, the
// supervisor when this package runs supervised on this platform, else the console in this process.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "desktop/supervisor.hpp"

namespace pellora::desktop {

struct DesktopEntry {
  std::filesystem::path packageRoot;
  std::vector<std::string> roleArguments;  // after the entry path
  std::vector<std::string> envFileNames;   // variables that came from ".env" files
  SupervisorSettings supervisor;
};

// The process's exit code.
int runDesktopEntry(const DesktopEntry& entry, std::ostream& out, std::ostream& err);

}  // namespace pellora::desktop
