// The request a route sees and the reply it gives back. Routes never touch the socket: the body is
// read on demand through the request (so each route decides its own limit before any byte is taken),
// and a reply either carries its whole body or a producer that writes it after the headers.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"

namespace pellora::server {

namespace asio = boost::asio;

using Headers = std::vector<std::pair<std::string, std::string>>;

// The client closed the connection: nothing can be answered any more.
class ClientGone : public std::runtime_error {
 public:
  ClientGone() : std::runtime_error("the client closed the connection") {}
};

// The request was not received completely within the request timeout.
class RequestTimedOut : public std::runtime_error {
 public:
  RequestTimedOut() : std::runtime_error("the request was not received in time") {}
};

// The connection side of a request: how its body is read.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // The whole body, failing with 413 as soon as it would exceed `limit`.
  virtual asio::awaitable<std::string> readBody(std::size_t limit) = 0;
  virtual bool bodyPending() const = 0;
};

class Request {
 public:
  using Head = boost::beast::http::request<boost::beast::http::empty_body>;

  Request(Head head, std::string remoteAddress, BodySource* body);

  std::string_view method() const { return method_; }
  std::string_view target() const { return target_; }
  // The path of the target without query or fragment, percent-escapes left as they are; empty when
  // the target is not a usable request target.
  std::string_view path() const { return path_; }
  // The first value of the named header (case-insensitive), or nullopt.
  std::optional<std::string_view> header(std::string_view name) const;
  bool hasHeader(std::string_view name) const { return header(name).has_value(); }
  // Every Cookie header, joined by "; " as browsers would send one.
  std::string cookies() const;
  // The socket's remote address as text ("127.0.0.1", "::1", "::ffff:10.0.0.5").
  const std::string& remoteAddress() const { return remoteAddress_; }
  bool keepAlive() const { return head_.keep_alive(); }
  const Head& head() const { return head_; }

  asio::awaitable<std::string> readBody(std::size_t limit);
  // True while the client may still be sending body bytes that no route has read.
  bool bodyPending() const { return body_ != nullptr && body_->bodyPending(); }

  // Set by the console for a request from the booth computer or a signed-in user: such a client's
  // connection is never closed to make room for strangers.
  void markTrusted() { trusted_ = true; }
  bool trusted() const { return trusted_; }

 private:
  Head head_;
  std::string method_;
  std::string target_;
  std::string path_;
  std::string remoteAddress_;
  BodySource* body_;
  bool trusted_ = false;
};

// Writes the body of a streamed reply.
class BodyWriter {
 public:
  virtual ~BodyWriter() = default;
  virtual asio::awaitable<void> write(std::string_view bytes) = 0;
  // Drops the connection at once, ending a write that the client is not reading.
  virtual void abort() = 0;
  // `callback` runs once when the client closes its end of the connection, even while nothing is
  // being written (a stream that waits for its next event learns so at once).
  virtual void whenClientGone(std::function<void()> callback) = 0;
};

struct Reply {
  int status = 200;
  Headers headers;
  std::string body;
  // HEAD: the headers (with the full Content-Length) but no body.
  bool omitBody = false;
  // Close the connection after this reply.
  bool close = false;
  // When set, the body comes from this producer after the headers; the reply then sets its own
  // Content-Length, or the body is sent chunked.
  std::function<asio::awaitable<void>(BodyWriter&)> stream;
};

// Header lists: `setHeader` replaces every header of that name (case-insensitive), `addHeader`
// appends (used for Set-Cookie, which may appear several times).
void setHeader(Headers& headers, std::string_view name, std::string value);
void addHeader(Headers& headers, std::string_view name, std::string value);
const std::string* findHeader(const Headers& headers, std::string_view name);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The path of a request target: origin form ("/a/b?q") or absolute form ("http://h/a/b?q").
std::optional<std::string> requestPath(std::string_view target);

// The decoded value of the first query parameter of that name in a request target, or nullopt.
std::optional<std::string> queryParameter(std::string_view target, std::string_view name);

// `sendJson`: the security headers, JSON content type and "no-store", then the extra headers (which
// may override those and add Set-Cookie values), and the compact JSON body.
Reply jsonReply(int status, const json::Value& body, const Headers& extra = {});

// The JSON error body {"error": sentence} with its status.
Reply errorReply(int status, std::string_view sentence);

}  // namespace pellora::server
