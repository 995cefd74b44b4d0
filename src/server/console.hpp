// The console: its state, the API order with every installed route, the HTTP server, the playback
// engine and output, the event streams and the periodic housekeeping, put together and run on one
// event loop.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/console_config.hpp"
#include "server/console_state.hpp"
#include "server/http/api_router.hpp"
#include "server/http/http_server.hpp"
#include "server/live/event_streams.hpp"
#include "server/update_handover.hpp"

namespace pellora::server {

struct ConsoleAddresses {
  std::string localAddress;
  std::vector<std::string> lanAddresses;
};

class Console {
 public:
  // `createLanServer`: reads the state folder, makes the engine and the transports and prepares every
  // route; throws with the sentence that stops start-up.
  Console(asio::io_context& io, ConsoleConfig config, std::ostream& log);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Listens on the configured host and port and starts serving; then re-arms output from an update
  // hand-over. Throws boost::system::system_error when it cannot listen.
  asio::ip::tcp::endpoint listen();
  ConsoleAddresses addresses() const;
  // Starts the shut-down the first time: arming refused, cue sequence and periodic tasks stopped,
  // event streams ended, connections closed, then the active transport stopped. `onClosed` runs once
  // all of that is done (at once when it already is).
  void close(std::function<void()> onClosed = {});
  bool closed() const { return closed_; }

  // The hand-over for the next console process (sessions, Live control, revision, output and look).
  UpdateHandover captureHandover();
  // Why output could not be re-armed after an update restart, when it could not.
  const std::optional<std::string>& rearmError() const { return rearmError_; }

  ConsoleState& state() { return state_; }
  ApiRouter& router() { return router_; }

 private:
  asio::awaitable<Reply> handle(Request& request);
  asio::awaitable<void> housekeeping();
  asio::awaitable<void> rearm(UpdateHandover handover);
  asio::awaitable<void> finishClose();
  void armCueTimer(std::optional<double> delay);
  void runHousekeeping();

  asio::io_context& io_;
  std::ostream& log_;
  ConsoleState state_;
  EventStreams streams_;
  ApiRouter router_;
  HttpServer server_;
  asio::steady_timer housekeepingTimer_;
  asio::steady_timer cueTimer_;
  std::optional<asio::ip::tcp::endpoint> bound_;
  std::optional<UpdateHandover> resume_;
  std::optional<std::string> rearmError_;
  bool closing_ = false;
  bool closed_ = false;
  std::vector<std::function<void()>> closeWaiters_;
};

struct StartedConsole {
  std::unique_ptr<Console> console;  // nullptr when a console already running there is reused
  std::string localAddress;
};

// `startConsole`: creates the console and listens, then prints "Pellora Lighting · " with the local
// address and one "LAN console · " line per LAN address on `out`. With `reuseRunning`, an address in
// use where a console answers is reused instead (printing "Opening the running Pellora Lighting
// booth."). Throws the start-up or listening failure.
StartedConsole startConsole(asio::io_context& io, ConsoleConfig config, bool reuseRunning, std::ostream& out,
                            std::ostream& log);

// The stand-alone entry: reads the environment, starts the console, closes it on SIGINT or SIGTERM.
// Returns the process's exit code; a failure is printed on `err`.
int runStandaloneConsole(const std::filesystem::path& publicDir, std::ostream& out, std::ostream& err);

}  // namespace pellora::server
