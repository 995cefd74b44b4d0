// The console: its state, the API order with every installed route, the HTTP server and the periodic
// housekeeping, put together and run on one event loop.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/api_router.hpp"
#include "server/console_config.hpp"
#include "server/console_state.hpp"
#include "server/http_server.hpp"

namespace pellora::server {

struct ConsoleAddresses {
  std::string localAddress;
  std::vector<std::string> lanAddresses;
};

class Console {
 public:
  // `createLanServer`: reads the state folder and prepares every route; throws with the sentence
  // that stops start-up.
  Console(asio::io_context& io, ConsoleConfig config, std::ostream& log);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Listens on the configured host and port and starts serving; throws on failure.
  asio::ip::tcp::endpoint listen();
  ConsoleAddresses addresses() const;
  // Stops the periodic tasks, stops accepting and closes every connection. Later calls do nothing.
  void close();

  ConsoleState& state() { return state_; }
  ApiRouter& router() { return router_; }

 private:
  asio::awaitable<Reply> handle(Request& request);
  asio::awaitable<void> housekeeping();

  asio::io_context& io_;
  std::ostream& log_;
  ConsoleState state_;
  ApiRouter router_;
  HttpServer server_;
  asio::steady_timer housekeepingTimer_;
  std::optional<asio::ip::tcp::endpoint> bound_;
  bool closed_ = false;
};

// `startConsole` for the stand-alone entry: reads the environment, listens, prints the addresses,
// closes on SIGINT or SIGTERM. Returns the process's exit code; a failure is printed on `err`.
int runStandaloneConsole(const std::filesystem::path& publicDir, std::ostream& out, std::ostream& err);

}  // namespace pellora::server
