/*
 * Counts the Host and Transfer-Encoding fields of a parsed head and accepts it only when neither
 * is repeated and a coding, if given, is exactly chunked.
 */
#include "server/http/request_framing.hpp"

#include <iterator>
#include <string_view>

#include "common/text.hpp"
#include "server/http/http_message.hpp"

namespace pellora::server {

namespace http = boost::beast::http;

namespace {

// A header field that may appear once.
std::size_t fieldCount(const http::fields& fields, http::field name) {
  auto range = fields.equal_range(name);
  return static_cast<std::size_t>(std::distance(range.first, range.second));
}

}  // namespace

bool acceptableFraming(const http::request_header<>& head) {
  const std::size_t hosts = fieldCount(head, http::field::host);
  // version() is 11 for HTTP/1.1, so only an older request, such as HTTP/1.0 with 10, may leave
  // Host out.
  if (hosts > 1 || (hosts == 0 && head.version() >= 11)) return false;
  const std::size_t codings = fieldCount(head, http::field::transfer_encoding);
  if (codings == 0) return true;
  if (codings > 1) return false;
  // The whole value is compared, so a list such as "gzip, chunked" fails even though it stands in
  // one field.
  auto value = head[http::field::transfer_encoding];
  return equalsIgnoringCase(text::trimmedOf({value.data(), value.size()}, " \t"), "chunked");
}

}  // namespace pellora::server
