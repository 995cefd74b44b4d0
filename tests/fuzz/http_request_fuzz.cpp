// The bytes of one client connection, read as the console's HTTP server reads them: Beast's request
// parser with the server's header limit and no body limit until a route sets its own, the framing
// check, then what routes read from a request (path, query, Host, Origin, cookies, Range, the static
// file name) and the JSON body through readJsonObject, request after request while the connection
// stays open. The body source below reads as the server's connection does (http_server.cpp).
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "server/access/sessions.hpp"
#include "server/http/http_error.hpp"
#include "server/http/http_message.hpp"
#include "server/http/http_server.hpp"
#include "server/http/request_body.hpp"
#include "server/http/request_framing.hpp"
#include "server/http/security.hpp"
#include "server/http/static_files.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::system::error_code;
using namespace pellora::server;

namespace {

// The client's bytes as the socket hands them over, in segments of one size, then end of stream.
class ClientBytes {
 public:
  ClientBytes(std::string_view bytes, std::size_t segment) : rest_(bytes), segment_(segment) {}

  template <class MutableBuffers>
  std::size_t read_some(const MutableBuffers& buffers, error_code& ec) {
    if (rest_.empty()) {
      ec = asio::error::eof;
      return 0;
    }
    ec = {};
    const std::size_t count =
        asio::buffer_copy(buffers, asio::buffer(rest_.data(), std::min(rest_.size(), segment_)));
    rest_.remove_prefix(count);
    return count;
  }

  template <class MutableBuffers>
  std::size_t read_some(const MutableBuffers& buffers) {
    error_code ec;
    const std::size_t count = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return count;
  }

 private:
  std::string_view rest_;
  std::size_t segment_;
};

using Parser = http::request_parser<http::string_body>;

class ConnectionBody : public BodySource {
 public:
  ConnectionBody(ClientBytes& client, beast::flat_buffer& buffer, Parser& parser)
      : client_(client), buffer_(buffer), parser_(parser) {}

  asio::awaitable<std::string> readBody(std::size_t limit) override {
    if (read_) co_return body_;
    if (!parser_.is_done()) {
      const auto declared = parser_.content_length();
      if (declared && *declared > limit) throw pellora::HttpError(413, "Request is too large.");
      parser_.body_limit(limit);
      error_code ec;
      http::read(client_, buffer_, parser_, ec);
      if (ec == http::error::body_limit) throw pellora::HttpError(413, "Request is too large.");
      if (ec == http::error::end_of_stream || ec == http::error::partial_message) throw ClientGone();
      if (ec) throw pellora::HttpError(400, "The request could not be read.");
    }
    read_ = true;
    body_ = std::move(parser_.get().body());
    FUZZ_REQUIRE(body_.size() <= limit);
    const auto declared = parser_.content_length();
    FUZZ_REQUIRE(!declared || *declared == body_.size());
    co_return body_;
  }

  bool bodyPending() const override { return !read_ && !parser_.is_done(); }

 private:
  ClientBytes& client_;
  beast::flat_buffer& buffer_;
  Parser& parser_;
  bool read_ = false;
  std::string body_;
};

bool servableName(std::string_view name) {
  if (name == "downloads/index.html") return true;
  if (name.starts_with("catalog/")) name.remove_prefix(8);
  return std::all_of(name.begin(), name.end(),
                     [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
                     }) &&
         std::count(name.begin(), name.end(), '.') == 1;
}

void readTarget(const Request& request) {
  if (auto path = requestPath(request.target())) {
    FUZZ_REQUIRE(path->starts_with('/') && path->find_first_of("?#") == std::string::npos);
  }
  if (auto name = staticFileName(request.path())) FUZZ_REQUIRE(servableName(*name));
  (void)queryParameter(request.target(), "rig");
  (void)queryParameter(request.target(), "");
}

void readHeaders(const Request& request) {
  if (auto host = request.header("Host")) {
    if (auto name = hostNameOf(*host)) {
      FUZZ_REQUIRE(!name->empty() &&
                   std::none_of(name->begin(), name->end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    }
  }
  const std::array<ConsoleNames, 2> consoles = {
      ConsoleNames{std::nullopt,
                   [] {
                     return std::vector<std::string>{"192.168.1.20", "fe80::1"};
                   }},
      ConsoleNames{"https://booth.example.org", nullptr},
  };
  for (const auto& names : consoles) {
    try {
      checkSameOrigin(request, names);
    } catch (const pellora::HttpError& refused) {
      FUZZ_REQUIRE(refused.status() == 403);
    }
  }
  (void)isBoothComputer(request);
  if (auto token = sessionTokenFromCookies(request.cookies())) FUZZ_REQUIRE(token->size() == 64);
  for (std::int64_t size : {0, 1, 4096}) {
    const ByteRange range = rangeFor(request.header("Range"), size);
    if (!range.partial) FUZZ_REQUIRE(range.start == 0 && range.end == size - 1);
    if (range.partial && range.start <= range.end) FUZZ_REQUIRE(range.start >= 0 && range.end < size);
  }
}

// The limit a route of that method would read with: the largest JSON body, a sign-in form, a move.
std::size_t routeLimit(std::string_view method) {
  if (method == "PUT") return kJsonBodyLimit;
  if (method == "POST") return kFormBodyLimit;
  return kSmallBodyLimit;
}

void readBody(Request& request) {
  static asio::io_context io;
  io.restart();
  asio::co_spawn(
      io, readJsonObject(request, routeLimit(request.method())), [](std::exception_ptr failure, auto) {
        if (!failure) return;
        try {
          std::rethrow_exception(failure);
        } catch (const pellora::HttpError& refused) {
          FUZZ_REQUIRE(refused.status() == 400 || refused.status() == 413 || refused.status() == 415);
        } catch (const ClientGone&) {
        }
      });
  io.run();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The segment size varies with the input, so the same requests also arrive split at every place.
  static constexpr std::array<std::size_t, 4> kSegments = {64 * 1024, 1, 7, 1460};
  ClientBytes client(std::string_view(reinterpret_cast<const char*>(data), size), kSegments[size % 4]);
  beast::flat_buffer buffer;
  for (int requests = 0; requests < 16; ++requests) {
    Parser parser;
    parser.header_limit(static_cast<std::uint32_t>(ServerSettings{}.headerLimit));
    parser.body_limit(boost::none);
    error_code ec;
    http::read_header(client, buffer, parser, ec);
    // The server answers 431 or 400, or sees the client gone, and closes the connection.
    if (ec || !acceptableFraming(parser.get())) return 0;

    ConnectionBody body(client, buffer, parser);
    Request request(Request::Head(parser.get().base()), "127.0.0.1", &body);
    readTarget(request);
    readHeaders(request);
    if (request.method() != "GET" && request.method() != "HEAD") readBody(request);
    // Unread body bytes or a closing request end the connection after the reply.
    if (request.bodyPending() || !request.keepAlive()) return 0;
  }
  return 0;
}
