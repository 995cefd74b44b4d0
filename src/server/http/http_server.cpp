#include "server/http/http_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <array>
#include <optional>
#include <ostream>

#include "server/http/http_error.hpp"
#include "server/http/request_framing.hpp"
#include "server/http/security.hpp"

namespace pellora::server {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr const char* kTooLarge = "Request is too large.";
constexpr const char* kUnreadable = "The request could not be read.";
constexpr const char* kHeadersTooLarge = "Request headers are too large.";
constexpr const char* kTimedOut = "The request took too long to arrive.";

// After a reply that left request bytes unread, keep reading (and dropping) them for a moment before
// closing, so the client sees the reply instead of a connection reset.
constexpr std::chrono::milliseconds kLingerTime{2000};

// A reply the client does not take within this time is dropped with its connection.
constexpr std::chrono::seconds kWriteTimeout{60};

// The kernel's send buffer of a streamed reply. Left to grow, it would take in megabytes that a client
// never reads, where the stream's own queue can neither see nor bound them.
constexpr int kStreamSendBuffer = 256 * 1024;

// At shut-down, an event stream that is ending may take this long to send its last bytes.
constexpr std::chrono::milliseconds kStreamEndGrace{500};

// The HTTP version of a reply that answers no parsed request.
constexpr unsigned kHttp11 = 11;

// What the parser has not taken yet (a head, a chunk's size line, the trailer) may fill the header
// limit plus one read. Beast bounds only the head: a chunk line that never ends would otherwise grow
// the buffer until the request timeout, gigabytes from one client on a fast network.
constexpr std::size_t kReadAhead = 64 * 1024;

// A connection from the booth computer's own loopback address: the operator, or a proxy in front
// of the console that speaks for many clients.
bool fromBoothComputer(const std::string& address) {
  return isLoopbackName(plainRemoteAddress(address));
}

// operation_aborted also results when the deadline cancels a socket, so callers that can time out
// test timedOut_ before asking this.
bool isDisconnect(const error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe || ec == asio::error::operation_aborted ||
         ec == asio::error::bad_descriptor || ec == asio::error::not_connected;
}

}  // namespace

Reply failureReply(std::exception_ptr failure, std::ostream& log) {
  HttpError mapped = toHttpError(std::move(failure), log);
  return errorReply(mapped.status(), mapped.what());
}

class Connection : public std::enable_shared_from_this<Connection>, public BodySource {
  // The body of a streamed reply: chunks when the length is not known in advance.
  class StreamWriter : public BodyWriter {
   public:
    StreamWriter(Connection& connection, bool chunked) : connection_(connection), chunked_(chunked) {}

    asio::awaitable<void> write(std::string_view bytes) override {
      // A zero-length chunk would mark the end of a chunked body, so an empty write must send
      // nothing.
      if (bytes.empty()) co_return;
      error_code ec;
      // The timeout starts afresh for each write, so a long stream may run on while the client
      // keeps reading.
      connection_.armDeadline(kWriteTimeout);
      if (chunked_) {
        auto chunk = http::make_chunk(asio::const_buffer(bytes.data(), bytes.size()));
        co_await asio::async_write(connection_.socket_, chunk, asio::redirect_error(asio::use_awaitable, ec));
      } else {
        co_await asio::async_write(connection_.socket_, asio::buffer(bytes.data(), bytes.size()),
                                   asio::redirect_error(asio::use_awaitable, ec));
      }
      connection_.disarmDeadline();
      if (ec) throw ClientGone();
    }

    asio::awaitable<void> finish() {
      // A chunked body is complete only once the zero-size last chunk is sent; otherwise its end
      // is given by Content-Length or by closing.
      if (!chunked_) co_return;
      error_code ec;
      connection_.armDeadline(kWriteTimeout);
      auto last = http::make_chunk_last();
      co_await asio::async_write(connection_.socket_, last, asio::redirect_error(asio::use_awaitable, ec));
      connection_.disarmDeadline();
      if (ec) throw ClientGone();
    }

    void abort() override { connection_.shutdown(); }

    void whenClientGone(std::function<void()> callback) override {
      connection_.watchForClose(std::move(callback));
    }

   private:
    Connection& connection_;
    bool chunked_;
  };

 public:
  Connection(HttpServer& server, tcp::socket socket, std::string address)
      : server_(server),
        socket_(std::move(socket)),
        deadline_(socket_.get_executor()),
        lineDeadline_(socket_.get_executor()),
        buffer_(server.settings_.headerLimit + kReadAhead),
        address_(std::move(address)),
        trusted_(fromBoothComputer(address_)),
        waitingSince_(std::chrono::steady_clock::now()) {}

  const std::string& address() const { return address_; }
  bool waitingFirstHead() const { return waitingFirstHead_; }
  // A connection that may be closed to make room: a stranger between requests.
  bool evictable() const { return !trusted_ && waitingForHead_ && !closing_; }
  std::chrono::steady_clock::time_point waitingSince() const { return waitingSince_; }
  bool evicted() const { return evicted_; }

  // Closed to make room for another connection.
  void evict() {
    evicted_ = true;
    shutdown();
  }

  asio::awaitable<void> run() {
    {
      error_code ignored;
      socket_.set_option(tcp::no_delay(true), ignored);
    }
    bool first = true;
    for (;;) {
      parser_.emplace();
      parser_->header_limit(static_cast<std::uint32_t>(server_.settings_.headerLimit));
      // Each route sets its own limit before it reads; a declared length is judged by the route.
      parser_->body_limit(boost::none);
      bodyRead_ = false;
      armDeadline(server_.settings_.requestTimeout);
      if (first) armFirstLineDeadline();
      waitingForHead_ = true;
      waitingSince_ = std::chrono::steady_clock::now();

      error_code ec;
      co_await http::async_read_header(socket_, buffer_, *parser_,
                                       asio::redirect_error(asio::use_awaitable, ec));
      waitingForHead_ = false;
      lineDeadline_.cancel();
      if (ec) {
        std::optional<Reply> last;
        if (timedOut_) {
          // A request that started but stalled is told why. A connection that sent nothing just ends,
          // new or kept alive: a browser holds spare connections open for later, and a 408 on one it
          // is about to use would be read as the answer to the request it sends on it.
          bool started = buffer_.size() > 0 || parser_->got_some();
          if (started) {
            last = errorReply(408, kTimedOut);
          }
        } else if (ec == http::error::header_limit) {
          last = errorReply(431, kHeadersTooLarge);
        } else if (!isDisconnect(ec)) {
          last = errorReply(400, kUnreadable);
        }
        if (last && !closing_) {
          disarmDeadline();
          last->close = true;
          if (co_await writeReply(*last, kHttp11)) {
            co_await lingeringClose();
          }
        }
        co_return;
      }
      if (first) {
        first = false;
        waitingFirstHead_ = false;
        server_.firstHeadArrived(address_);
      }
      if (!acceptableFraming(parser_->get())) {
        disarmDeadline();
        Reply refused = errorReply(400, kUnreadable);
        refused.close = true;
        if (co_await writeReply(refused, parser_->get().version())) {
          co_await lingeringClose();
        }
        co_return;
      }
      if (parser_->is_done()) {
        disarmDeadline();
      }

      Request request(Request::Head(parser_->get().base()), address_, this);
      Reply reply;
      bool ended = false;
      try {
        reply = co_await server_.handler_(request);
      } catch (const ClientGone&) {
        ended = true;
      } catch (const RequestTimedOut&) {
        reply = errorReply(408, kTimedOut);
        reply.close = true;
      } catch (...) {
        reply = failureReply(std::current_exception(), server_.log_);
      }
      if (request.trusted()) trusted_ = true;
      if (ended || closing_) {
        co_return;
      }
      disarmDeadline();
      bool unread = request.bodyPending();
      if (unread || !request.keepAlive()) {
        reply.close = true;
      }
      if (request.method() == "HEAD") {
        reply.omitBody = true;
      }
      if (!co_await writeReply(reply, parser_->get().version())) {
        co_return;
      }
      if (reply.close) {
        co_await lingeringClose();
        co_return;
      }
    }
  }

  // Ends whatever the connection is waiting for.
  void shutdown() {
    if (closing_) return;
    closing_ = true;
    error_code ec;
    deadline_.cancel();
    lineDeadline_.cancel();
    socket_.close(ec);
  }

  // From the server's close(): a streamed reply that is ending gets `grace` to write its last bytes;
  // anything else ends now.
  void close(std::chrono::milliseconds grace) {
    if (!streaming_) {
      shutdown();
      return;
    }
    stopping_ = true;
    deadline_.expires_after(grace);
    deadline_.async_wait([self = weak_from_this()](error_code ec) {
      auto connection = self.lock();
      if (!ec && connection) connection->shutdown();
    });
  }

  asio::awaitable<std::string> readBody(std::size_t limit) override {
    if (bodyRead_) {
      co_return body_;
    }
    if (timedOut_) {
      throw RequestTimedOut();
    }
    if (!parser_->is_done()) {
      auto declared = parser_->content_length();
      if (declared && *declared > limit) {
        throw HttpError(413, kTooLarge);
      }
      auto expect = parser_->get()[http::field::expect];
      if (parser_->get().version() >= kHttp11 &&
          equalsIgnoringCase({expect.data(), expect.size()}, "100-continue")) {
        error_code ec;
        http::response<http::empty_body> proceed{http::status::continue_, kHttp11};
        co_await http::async_write(socket_, proceed, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
          throw ClientGone();
        }
      }
      parser_->body_limit(limit);
      error_code ec;
      co_await http::async_read(socket_, buffer_, *parser_, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (timedOut_) {
          throw RequestTimedOut();
        }
        if (ec == http::error::body_limit) {
          throw HttpError(413, kTooLarge);
        }
        if (isDisconnect(ec) || ec == http::error::partial_message) {
          throw ClientGone();
        }
        throw HttpError(400, kUnreadable);
      }
    }
    disarmDeadline();
    bodyRead_ = true;
    body_ = std::move(parser_->get().body());
    co_return body_;
  }

  // A failed read leaves bodyRead_ false, so a body refused for its declared length still counts
  // as pending and makes run() close after the reply.
  bool bodyPending() const override { return !bodyRead_ && parser_ && !parser_->is_done(); }

 private:
  void armDeadline(std::chrono::milliseconds after) {
    if (stopping_) return;  // the shut-down's grace period is running on this timer
    timedOut_ = false;
    deadline_.expires_after(after);
    deadline_.async_wait([self = weak_from_this()](error_code ec) {
      auto connection = self.lock();
      if (ec || !connection) {
        return;
      }
      connection->timedOut_ = true;
      error_code ignored;
      connection->socket_.cancel(ignored);
    });
  }

  void disarmDeadline() {
    if (!stopping_) deadline_.cancel();
  }

  // A new connection must send its request line soon; the rest of the request then has the whole
  // request timeout.
  void armFirstLineDeadline() {
    lineDeadline_.expires_after(std::min(server_.limits_.firstLine, server_.settings_.requestTimeout));
    lineDeadline_.async_wait([self = weak_from_this()](error_code ec) {
      auto connection = self.lock();
      if (ec || !connection) return;
      std::string_view received(static_cast<const char*>(connection->buffer_.data().data()),
                                connection->buffer_.size());
      if (received.find("\r\n") != std::string_view::npos) return;
      connection->timedOut_ = true;
      error_code ignored;
      connection->socket_.cancel(ignored);
    });
  }

  // While a streamed reply is written, the read side is watched: the client closing its end (or
  // resetting) ends the reply at once, so the slot is free again without waiting for a write.
  void watchForClose(std::function<void()> callback) {
    onClientGone_ = std::move(callback);
    if (watching_) return;
    watching_ = true;
    asio::co_spawn(socket_.get_executor(), watchReadSide(shared_from_this()), asio::detached);
  }

  static asio::awaitable<void> watchReadSide(std::shared_ptr<Connection> self) {
    std::array<char, 512> discard;
    error_code ec;
    while (!ec && !self->closing_ && self->streaming_) {
      co_await self->socket_.async_read_some(asio::buffer(discard),
                                             asio::redirect_error(asio::use_awaitable, ec));
    }
    self->watching_ = false;
    if (ec && !self->closing_ && self->streaming_) {
      if (auto gone = std::exchange(self->onClientGone_, {})) gone();
      self->shutdown();
    }
  }

  // Writes the reply; false when the client is gone or does not take it within the write timeout.
  asio::awaitable<bool> writeReply(Reply& reply, unsigned version) {
    const bool hasLength = findHeader(reply.headers, "Content-Length") != nullptr;
    bool chunked = false;
    if (reply.stream && !hasLength && !reply.omitBody) {
      if (version >= kHttp11) {
        chunked = true;
      } else {
        reply.close = true;
      }
    }
    http::response<http::empty_body> head{static_cast<http::status>(reply.status), version};
    for (const auto& [name, value] : reply.headers) head.insert(name, value);
    head.set(http::field::connection, reply.close ? "close" : "keep-alive");
    if (chunked) head.chunked(true);

    error_code ec;
    if (reply.stream && !reply.omitBody) {
      socket_.set_option(asio::socket_base::send_buffer_size(kStreamSendBuffer), ec);
    }
    armDeadline(kWriteTimeout);
    if (reply.stream || reply.omitBody) {
      if (!reply.stream && !hasLength) head.content_length(reply.body.size());
      http::response_serializer<http::empty_body> serializer{head};
      co_await http::async_write_header(socket_, serializer, asio::redirect_error(asio::use_awaitable, ec));
    } else {
      http::response<http::string_body> whole{std::move(head), std::move(reply.body)};
      if (!hasLength) whole.content_length(whole.body().size());
      co_await http::async_write(socket_, whole, asio::redirect_error(asio::use_awaitable, ec));
    }
    disarmDeadline();
    if (ec) co_return false;
    if (reply.stream && !reply.omitBody) {
      StreamWriter writer(*this, chunked);
      streaming_ = true;
      struct Done {
        Connection& connection;
        ~Done() {
          connection.streaming_ = false;
          connection.onClientGone_ = {};
        }
      } done{*this};
      try {
        co_await reply.stream(writer);
        co_await writer.finish();
      } catch (const ClientGone&) {
        co_return false;
      } catch (...) {
        // The headers are out: the reply can only be cut short.
        (void)failureReply(std::current_exception(), server_.log_);
        co_return false;
      }
    }
    co_return true;
  }

  asio::awaitable<void> lingeringClose() {
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    armDeadline(kLingerTime);
    std::array<char, 16 * 1024> discard;
    while (!ec && !closing_ && !stopping_) {
      co_await socket_.async_read_some(asio::buffer(discard), asio::redirect_error(asio::use_awaitable, ec));
    }
    disarmDeadline();
    socket_.close(ec);
  }

  HttpServer& server_;
  tcp::socket socket_;
  asio::steady_timer deadline_;
  asio::steady_timer lineDeadline_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string address_;
  bool trusted_;
  bool waitingFirstHead_ = true;
  bool waitingForHead_ = false;
  std::chrono::steady_clock::time_point waitingSince_;
  bool timedOut_ = false;
  bool bodyRead_ = false;
  bool closing_ = false;
  bool stopping_ = false;  // the server is closing; a streamed reply is finishing
  bool evicted_ = false;
  bool streaming_ = false;
  bool watching_ = false;
  std::function<void()> onClientGone_;
  std::string body_;
};

HttpServer::HttpServer(asio::any_io_executor executor, RequestHandler handler, ServerSettings settings,
                       std::ostream& log, ConnectionLimits limits)
    : executor_(executor),
      handler_(std::move(handler)),
      settings_(settings),
      log_(log),
      acceptor_(executor),
      limits_(limits) {}

HttpServer::~HttpServer() {
  close();
}

tcp::endpoint HttpServer::listen(const std::string& host, std::uint16_t port) {
  tcp::resolver resolver(executor_);
  auto results =
      resolver.resolve(host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service);
  tcp::endpoint endpoint = results.begin()->endpoint();
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  if (endpoint.address().is_v6()) {
    // "::" serves IPv4 clients too, as a dual-stack listener does by default elsewhere.
    error_code ignored;
    // Has to be set before bind; a system that refuses it still gets an IPv6 listener.
    acceptor_.set_option(asio::ip::v6_only(false), ignored);
  }
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  // For port 0 the system picks a port, and this is where the caller learns it.
  return acceptor_.local_endpoint();
}

void HttpServer::start() {
  asio::co_spawn(executor_, acceptLoop(), asio::detached);
}

bool HttpServer::admit(const std::string& address) {
  const bool booth = fromBoothComputer(address);
  if (liveConnections() >= limits_.total + (booth ? limits_.boothReserve : 0)) return false;
  AddressCount& count = addresses_[address];
  // The booth computer's own address is not capped per address.
  if (!booth && (count.open >= limits_.perAddress || count.waiting >= limits_.waitingPerAddress)) {
    if (count.open == 0) addresses_.erase(address);
    return false;
  }
  ++count.open;
  ++count.waiting;
  return true;
}

void HttpServer::firstHeadArrived(const std::string& address) {
  auto it = addresses_.find(address);
  if (it != addresses_.end() && it->second.waiting > 0) --it->second.waiting;
}

void HttpServer::forget(Connection& connection) {
  auto it = addresses_.find(connection.address());
  if (it != addresses_.end()) {
    if (connection.waitingFirstHead() && it->second.waiting > 0) --it->second.waiting;
    if (--it->second.open == 0) addresses_.erase(it);
  }
}

bool HttpServer::makeRoom() {
  std::shared_ptr<Connection> oldest;
  for (const auto& connection : connections_) {
    if (connection->evictable() && (!oldest || connection->waitingSince() < oldest->waitingSince())) {
      oldest = connection;
    }
  }
  if (!oldest) return false;
  ++evicting_;
  oldest->evict();
  return true;
}

asio::awaitable<void> HttpServer::acceptLoop() {
  for (;;) {
    error_code ec;
    tcp::socket socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (closed_ || ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) {
      co_return;
    }
    if (ec) {
      // Out of descriptors and the like: wait a moment instead of spinning.
      log_ << "Could not accept a connection: " << ec.message() << std::endl;
      asio::steady_timer pause(executor_, std::chrono::milliseconds(100));
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    auto remote = socket.remote_endpoint(ec);
    if (ec) continue;
    std::string address = remote.address().to_string();
    if (liveConnections() >= limits_.total) makeRoom();
    if (!admit(address)) {
      // Closed at once: a client over its share learns so now instead of waiting in the backlog.
      socket.close(ec);
      continue;
    }
    auto connection = std::make_shared<Connection>(*this, std::move(socket), std::move(address));
    connections_.insert(connection);
    asio::co_spawn(executor_, connection->run(), [this, connection](std::exception_ptr failure) {
      if (connection->evicted()) --evicting_;
      forget(*connection);
      connections_.erase(connection);
      if (failure) {
        (void)failureReply(failure, log_);
      }
    });
  }
}

void HttpServer::close() {
  if (closed_) {
    return;
  }
  closed_ = true;
  error_code ec;
  acceptor_.close(ec);
  auto open = connections_;
  for (const auto& connection : open) {
    connection->close(kStreamEndGrace);
  }
}

}  // namespace pellora::server
