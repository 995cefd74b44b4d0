/*
 * Reads the console's settings from the process environment and the current folder, adds the
 * hand-over and starts the server.
 */
#include "desktop/console_start.hpp"

#include "server/console_config.hpp"

namespace pellora::desktop {

server::StartedConsole startBoothConsole(boost::asio::io_context& io, const std::filesystem::path& publicDir,
                                         const ConsoleStartOptions& options, std::ostream& out,
                                         std::ostream& err) {
  server::ConsoleConfig config =
      server::readConsoleConfig(server::processEnvironment(), std::filesystem::current_path(), publicDir);
  // Assigned unconditionally, so an absent hand-over also replaces whatever the configuration
  // reader left there.
  config.resume = options.resume;
  return server::startConsole(io, std::move(config), options.reuseRunning, out, err);
}

}  // namespace pellora::desktop
