// The console's HTTP/1.1 server: one accept loop and one coroutine per connection, all on the
// console's event loop. It owns the protocol rules that no route should have to think about: the
// header size limit, the request timeout, keep-alive, and how a failure becomes a reply.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_set>

#include "server/http/http_message.hpp"

namespace pellora::server {

struct ServerSettings {
  // A request (headers and body) must arrive completely within this time, else 408.
  std::chrono::milliseconds requestTimeout{10000};
  // Request line and header fields together; larger gives 431.
  std::size_t headerLimit = 16 * 1024;
};

using RequestHandler = std::function<asio::awaitable<Reply>(Request&)>;

// The reply for a failure raised while handling a request: an HttpError stands as it is, a
// UserError is 400, anything else is 500 with the generic sentence and a line on `log`.
Reply failureReply(std::exception_ptr failure, std::ostream& log);

class Connection;

class HttpServer {
 public:
  HttpServer(asio::any_io_executor executor, RequestHandler handler, ServerSettings settings,
             std::ostream& log);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens (host may be a name); throws boost::system::system_error on failure.
  asio::ip::tcp::endpoint listen(const std::string& host, std::uint16_t port);
  // Starts accepting connections on the event loop.
  void start();
  // Stops accepting and closes every open connection.
  void close();

  std::size_t openConnections() const { return connections_.size(); }

 private:
  friend class Connection;
  asio::awaitable<void> acceptLoop();

  asio::any_io_executor executor_;
  RequestHandler handler_;
  ServerSettings settings_;
  std::ostream& log_;
  asio::ip::tcp::acceptor acceptor_;
  std::unordered_set<std::shared_ptr<Connection>> connections_;
  bool closed_ = false;
};

}  // namespace pellora::server
