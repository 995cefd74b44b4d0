// Starting the console as a program: listening, reusing a console already running on the port,
// printing the addresses, and closing on the first stop signal.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <csignal>
#include <iostream>

#include "server/console.hpp"
#include "server/network_addresses.hpp"

namespace pellora::server {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

// Asks whatever listens at host:port for GET /api/session within 1.5 s, following no redirect: true
// when a console in LAN mode answers.
bool consoleAnswers(const tcp::endpoint& endpoint) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  bool answered = false;
  beast::flat_buffer buffer;
  http::request<http::empty_body> request{http::verb::get, "/api/session", 11};
  request.set(http::field::host, endpoint.address().to_string() + ":" + std::to_string(endpoint.port()));
  http::response<http::string_body> response;
  stream.expires_after(std::chrono::milliseconds(1500));
  stream.async_connect(endpoint, [&](beast::error_code error) {
    if (error) return;
    http::async_write(stream, request, [&](beast::error_code error, std::size_t) {
      if (error) return;
      http::async_read(stream, buffer, response, [&](beast::error_code error, std::size_t) {
        if (error || response.result_int() < 200 || response.result_int() > 299) return;
        try {
          const json::Value body = json::parse(response.body());
          const json::Value* mode = json::member(body, "mode");
          const json::Value* setup = json::member(body, "setup");
          answered = mode && json::stringOf(*mode) == "lan" && setup && setup->is_bool();
        } catch (const std::exception&) {
        }
      });
    });
  });
  io.run();
  return answered;
}

tcp::endpoint reachableEndpoint(const ConsoleConfig& config) {
  // The console's own local address: a wildcard host is asked on loopback.
  boost::system::error_code error;
  auto address = asio::ip::make_address(config.host, error);
  if (error || address.is_unspecified()) {
    address = address.is_v6() && !error ? asio::ip::address(asio::ip::address_v6::loopback())
                                        : asio::ip::address(asio::ip::address_v4::loopback());
  }
  return {address, config.port};
}

}  // namespace

StartedConsole startConsole(asio::io_context& io, ConsoleConfig config, bool reuseRunning, std::ostream& out,
                            std::ostream& log) {
  const tcp::endpoint probe = reachableEndpoint(config);
  auto console = std::make_unique<Console>(io, std::move(config), log);
  try {
    console->listen();
  } catch (const boost::system::system_error& failure) {
    console->close();
    console.reset();
    if (reuseRunning && failure.code() == asio::error::address_in_use && consoleAnswers(probe)) {
      out << "Opening the running Pellora Lighting booth." << std::endl;
      return {nullptr, localAddress(probe.address(), probe.port())};
    }
    throw;
  }
  const ConsoleAddresses addresses = console->addresses();
  out << "Pellora Lighting · " << addresses.localAddress << "\n";
  for (const auto& address : addresses.lanAddresses) {
    out << "LAN console · " << address << "\n";
  }
  out.flush();
  return {std::move(console), addresses.localAddress};
}

int runStandaloneConsole(const std::filesystem::path& publicDir, std::ostream& out, std::ostream& err) {
  try {
    asio::io_context io;
    // Caught from here on: a stop that arrives while starting is held until the loop runs.
    asio::signal_set signals(io, SIGINT, SIGTERM);
    ConsoleConfig config =
        readConsoleConfig(processEnvironment(), std::filesystem::current_path(), publicDir);
    StartedConsole started = startConsole(io, std::move(config), false, out, err);
    Console& console = *started.console;
    signals.async_wait([&console, &signals](const boost::system::error_code& ec, int) {
      if (ec) return;
      // Nothing is left waiting on the signals once the console has closed, so the loop can end.
      console.close([&signals] {
        boost::system::error_code ignored;
        signals.cancel(ignored);
      });
    });
    io.run();
    return 0;
  } catch (const std::exception& failure) {
    err << failure.what() << std::endl;
    return 1;
  }
}

}  // namespace pellora::server
