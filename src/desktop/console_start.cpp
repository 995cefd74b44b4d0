#include "desktop/console_start.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <ostream>

#include "server/console_config.hpp"
#include "server/network_addresses.hpp"

namespace pellora::desktop {

namespace http = boost::beast::http;

bool answersAsBoothConsole(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit) {
  try {
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(host), port);
    http::request<http::empty_body> request(http::verb::get, "/api/session", 11);
    request.set(http::field::host, host + ":" + std::to_string(port));
    request.set(http::field::connection, "close");
    http::response<http::string_body> response;
    boost::beast::flat_buffer buffer;
    bool answered = false;
    stream.expires_after(limit);
    stream.async_connect(endpoint, [&](const boost::system::error_code& ec) {
      if (ec) {
        return;
      }
      http::async_write(stream, request, [&](const boost::system::error_code& ec, std::size_t) {
        if (ec) {
          return;
        }
        http::async_read(stream, buffer, response,
                         [&](const boost::system::error_code& ec, std::size_t) { answered = !ec; });
      });
    });
    io.run();
    if (!answered || response.result_int() < 200 || response.result_int() > 299) {
      return false;
    }
    json::Value body = json::parse(response.body());
    const json::Value* mode = json::member(body, "mode");
    const json::Value* setup = json::member(body, "setup");
    return mode != nullptr && json::stringOf(*mode) == "lan" && setup != nullptr && setup->is_bool();
  } catch (const std::exception&) {
    return false;
  }
}

StartedConsole startConsole(boost::asio::io_context& io, const std::filesystem::path& publicDir,
                            const ConsoleStartOptions& options, std::ostream& out, std::ostream& err) {
  server::ConsoleConfig config =
      server::readConsoleConfig(server::processEnvironment(), std::filesystem::current_path(), publicDir);
  std::string host = config.host;
  std::uint16_t port = config.port;
  StartedConsole started;
  started.console = std::make_unique<server::Console>(io, std::move(config), err);
  try {
    started.console->listen();
  } catch (const boost::system::system_error& failure) {
    started.console->close();
    started.console.reset();
    if (options.reuseRunning && failure.code() == boost::asio::error::address_in_use) {
      boost::system::error_code ec;
      auto address = boost::asio::ip::make_address(host, ec);
      if (!ec) {
        std::string local = server::localAddress(address, port);
        // The console answers on the loopback form of its own address.
        std::string probeHost = address.is_unspecified() ? (address.is_v6() ? "::1" : "127.0.0.1") : host;
        if (answersAsBoothConsole(probeHost, port, std::chrono::milliseconds(1500))) {
          out << "Opening the running Pellora Lighting booth." << std::endl;
          started.localAddress = local;
          return started;
        }
      }
    }
    throw;
  }
  server::ConsoleAddresses addresses = started.console->addresses();
  started.localAddress = addresses.localAddress;
  out << "Pellora Lighting · " << addresses.localAddress << "\n";
  for (const auto& lan : addresses.lanAddresses) {
    out << "LAN console · " << lan << "\n";
  }
  out.flush();
  return started;
}

}  // namespace pellora::desktop
