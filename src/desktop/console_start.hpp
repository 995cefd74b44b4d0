// Starting the console for the desktop entry with what the supervisor hands over.
#pragma once

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <iosfwd>
#include <optional>

#include "common/json.hpp"
#include "server/console.hpp"

namespace pellora::desktop {

struct ConsoleStartOptions {
  bool reuseRunning = false;
  // The update hand-over from the previous console process; relayed unchanged.
  std::optional<json::Value> resume;
};

// Reads the console's configuration from the environment and starts it (or finds the one already
// serving on its port, with `reuseRunning`). Throws the failure that stops start-up.
server::StartedConsole startBoothConsole(boost::asio::io_context& io, const std::filesystem::path& publicDir,
                                         const ConsoleStartOptions& options, std::ostream& out,
                                         std::ostream& err);

}  // namespace pellora::desktop
