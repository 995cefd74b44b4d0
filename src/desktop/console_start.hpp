// Starting the console for the desktop entry, or finding one that already serves on its port: a
// second start of the booth opens the running console instead of failing.
#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "server/console.hpp"

namespace pellora::desktop {

struct ConsoleStartOptions {
  bool reuseRunning = false;
  // The update hand-over and update status for the console; relayed unchanged.
  std::optional<json::Value> resume;
  std::optional<json::Value> update;
};

struct StartedConsole {
  std::unique_ptr<server::Console> console;  // empty when a running console was reused
  std::string localAddress;
};

// Creates the console from the environment, listens and prints the start lines on `out`. With
// `reuseRunning`, a port held by a booth console that answers as one gives that console's address
// ("Opening the running Pellora Lighting booth."). Throws with the failure that stops start-up.
StartedConsole startConsole(boost::asio::io_context& io, const std::filesystem::path& publicDir,
                            const ConsoleStartOptions& options, std::ostream& out, std::ostream& err);

// True when GET /api/session at `address` ("http://host:port") answers, within `limit`, with JSON
// whose `mode` is "lan" and whose `setup` is a boolean. Redirects are not followed.
bool answersAsBoothConsole(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit);

}  // namespace pellora::desktop
