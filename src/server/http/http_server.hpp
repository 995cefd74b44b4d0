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
#include <unordered_map>
#include <unordered_set>

#include "server/http/http_message.hpp"

namespace pellora::server {

struct ServerSettings {
  // A request (headers and body) must arrive completely within this time, else 408.
  std::chrono::milliseconds requestTimeout{10000};
  // Request line and header fields together; larger gives 431.
  std::size_t headerLimit = 16 * 1024;
};

// How many connections the server holds, and how it shares them out. A client that has not yet sent
// a whole request head costs a slot and has proved nothing, so each address may hold only a few of
// those, and the first request line must come soon. When every slot is taken, a stranger waiting for
// its request head makes room for the newcomer; connections of the booth computer and of signed-in
// users are never closed for that.
struct ConnectionLimits {
  std::size_t total = 512;
  std::size_t perAddress = 64;
  std::size_t waitingPerAddress = 8;
  std::chrono::milliseconds firstLine{3000};
  // The booth computer's own connections may go this far past `total`.
  std::size_t boothReserve = 64;
};

using RequestHandler = std::function<asio::awaitable<Reply>(Request&)>;

// The reply for a failure raised while handling a request: an HttpError stands as it is, a
// UserError is 400, anything else is 500 with the generic sentence and a line on `log`.
Reply failureReply(std::exception_ptr failure, std::ostream& log);

class Connection;

class HttpServer {
 public:
  HttpServer(asio::any_io_executor executor, RequestHandler handler, ServerSettings settings,
             std::ostream& log, ConnectionLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens (host may be a name); throws boost::system::system_error on failure.
  asio::ip::tcp::endpoint listen(const std::string& host, std::uint16_t port);
  // Starts accepting connections on the event loop.
  void start();
  // Stops accepting and closes every open connection; a streamed reply whose producer is ending is
  // given a moment to finish cleanly first.
  void close();

  std::size_t openConnections() const { return connections_.size(); }

 private:
  friend class Connection;
  struct AddressCount {
    std::size_t open = 0;
    std::size_t waiting = 0;  // connections that have not yet sent a whole first request head
  };

  asio::awaitable<void> acceptLoop();
  // Admits a connection from `address` or says no; counts it when admitted.
  bool admit(const std::string& address);
  void firstHeadArrived(const std::string& address);
  void forget(Connection& connection);
  // Closes the stranger that has waited longest for a request head; false when there is none.
  bool makeRoom();
  std::size_t liveConnections() const { return connections_.size() - evicting_; }

  asio::any_io_executor executor_;
  RequestHandler handler_;
  ServerSettings settings_;
  std::ostream& log_;
  asio::ip::tcp::acceptor acceptor_;
  std::unordered_set<std::shared_ptr<Connection>> connections_;
  std::unordered_map<std::string, AddressCount> addresses_;
  ConnectionLimits limits_;
  std::size_t evicting_ = 0;  // connections closed to make room and not yet gone
  bool closed_ = false;
};

}  // namespace pellora::server
