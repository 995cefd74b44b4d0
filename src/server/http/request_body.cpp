/*
 * Turns a request's body into a JSON object, refusing a wrong content type before any of the body
 * is read and measuring a show apart from the object that carries it.
 */
#include "server/http/request_body.hpp"

#include "server/http/http_error.hpp"

namespace pellora::server {

namespace {

bool isOptionalWhiteSpace(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

bool isJsonContentType(std::string_view contentType) {
  constexpr std::string_view json = "application/json";
  if (contentType.size() < json.size() || !equalsIgnoringCase(contentType.substr(0, json.size()), json)) {
    return false;
  }
  // What follows the prefix decides: "application/json ; charset=utf-8" leaves ";" in front and
  // passes, while "application/jsonp" leaves "p" and fails.
  std::string_view rest = contentType.substr(json.size());
  while (!rest.empty() && isOptionalWhiteSpace(rest.front())) {
    rest.remove_prefix(1);
  }
  return rest.empty() || rest.front() == ';';
}

asio::awaitable<json::Object> readJsonObject(Request& request, std::size_t limit) {
  auto contentType = request.header("Content-Type");
  if (!contentType || !isJsonContentType(*contentType)) {
    throw HttpError(415, "Expected a JSON request.");
  }
  std::string body = co_await request.readBody(limit);
  json::Value value;
  try {
    value = json::parse(body, json::ParseLimits{.maxDepth = 64, .maxBytes = limit});
  } catch (const json::ParseError&) {
    throw HttpError(400, "Invalid JSON object.");
  }
  if (!value.is_object()) {
    throw HttpError(400, "Invalid JSON object.");
  }
  co_return std::move(value.as_object());
}

asio::awaitable<json::Object> readShowBody(Request& request) {
  json::Object body = co_await readJsonObject(request, kRestoreBodyLimit);
  const json::Value* show = body.if_contains("show");
  // The restore limit leaves 8192 bytes for the fields around the show, so the show is measured
  // alone, by its serialised text and not by the bytes sent. A missing show counts as null, 4
  // characters, and passes, so the returned object may lack it.
  std::string text = json::stringify(show != nullptr ? *show : json::Value(nullptr));
  if (text.size() > kShowBodyLimit) {
    throw HttpError(413, "Show data exceeds the 4 MB limit.");
  }
  co_return body;
}

}  // namespace pellora::server
