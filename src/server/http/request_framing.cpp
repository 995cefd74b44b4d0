#include "server/http/request_framing.hpp"

#include <iterator>
#include <string_view>

#include "server/http/http_message.hpp"

namespace pellora::server {

namespace http = boost::beast::http;

namespace {

// A header field that may appear once.
std::size_t fieldCount(const http::fields& fields, http::field name) {
  auto range = fields.equal_range(name);
  return static_cast<std::size_t>(std::distance(range.first, range.second));
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool acceptableFraming(const http::request_header<>& head) {
  if (fieldCount(head, http::field::host) != 1) return false;
  const std::size_t codings = fieldCount(head, http::field::transfer_encoding);
  if (codings == 0) return true;
  if (codings > 1) return false;
  auto value = head[http::field::transfer_encoding];
  return equalsIgnoringCase(trimmed({value.data(), value.size()}), "chunked");
}

}  // namespace pellora::server
