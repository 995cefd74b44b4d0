/*
 * Gives a parsed request head the form that routes read, and builds the replies they return. A
 * Request copies method, target and path out of the head once, at construction, while the body
 * stays with its BodySource until readBody() is awaited. Error replies go through jsonReply() as
 * well, so they start from the same headers as any other JSON reply.
 */
#include "server/http/http_message.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>

#include "server/http/http_error.hpp"
#include "server/http/security.hpp"

namespace pellora::server {

namespace http = boost::beast::http;

namespace {

char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The sizes must be compared first: std::equal takes b's length from a and would read past the end
// of a shorter b.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::optional<std::string> requestPath(std::string_view target) {
  if (target.empty()) {
    return std::nullopt;
  }
  if (target.front() == '/') {
    // Origin form. Taken literally up to the query so that "//x" stays a path and not a host.
    std::string_view path = target.substr(0, target.find_first_of("?#"));
    // Parsed only to check validity; the result is cut from the original text, so "/a/b?q=1#f"
    // gives "/a/b". The fragment is removed first because origin form has no place for one.
    auto parsed = boost::urls::parse_origin_form(target.substr(0, target.find('#')));
    if (!parsed) {
      return std::nullopt;
    }
    return std::string(path);
  }
  auto parsed = boost::urls::parse_absolute_uri(target);
  // A URI such as "mailto:x" parses but has no authority, so it gives no path.
  if (!parsed || !parsed->has_authority()) {
    return std::nullopt;
  }
  std::string path(parsed->encoded_path());
  // After an authority a path is empty or starts with "/". Boost.URL 1.81 ends a port at its first
  // non-digit and reads the rest as a path ("http://h:80x/a" as port 80 and path "x/a").
  if (!path.empty() && path.front() != '/') {
    return std::nullopt;
  }
  return path.empty() ? std::string("/") : path;
}

// A parameter that is present but empty gives an empty string, an absent one nullopt; "?a=1&a=2"
// gives "1" for "a".
std::optional<std::string> queryParameter(std::string_view target, std::string_view name) {
  auto parsed = target.starts_with("/") ? boost::urls::parse_origin_form(target.substr(0, target.find('#')))
                                        : boost::urls::parse_absolute_uri(target);
  if (!parsed) return std::nullopt;
  // The decoded value of the first parameter of that name, as URLSearchParams.get gives it.
  for (const auto& param : parsed->params()) {
    if (param.key == name) return std::string(param.value);
  }
  return std::nullopt;
}

// The body reads head_ and not head, which has been moved from by then. body is not owned and must
// outlive the request; it may be null.
Request::Request(Head head, std::string remoteAddress, BodySource* body)
    : head_(std::move(head)), remoteAddress_(std::move(remoteAddress)), body_(body) {
  method_ = std::string(head_.method_string());
  target_ = std::string(head_.target());
  path_ = requestPath(target_).value_or("");
}

// The view points into head_, so it must not outlive the request.
std::optional<std::string_view> Request::header(std::string_view name) const {
  auto it = head_.find(boost::beast::string_view(name.data(), name.size()));
  if (it == head_.end()) {
    return std::nullopt;
  }
  auto value = it->value();
  return std::string_view(value.data(), value.size());
}

std::string Request::cookies() const {
  std::string joined;
  for (const auto& field : head_) {
    if (field.name() == http::field::cookie) {
      if (!joined.empty()) {
        joined += "; ";
      }
      joined.append(field.value().data(), field.value().size());
    }
  }
  return joined;
}

asio::awaitable<std::string> Request::readBody(std::size_t limit) {
  if (body_ == nullptr) {
    co_return std::string();
  }
  co_return co_await body_->readBody(limit);
}

// The replacement goes to the end of the list. The name must not be a view into an entry of the
// same list, since matching entries are erased before it is copied.
void setHeader(Headers& headers, std::string_view name, std::string value) {
  std::erase_if(headers, [&](const auto& header) { return equalsIgnoringCase(header.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

void addHeader(Headers& headers, std::string_view name, std::string value) {
  headers.emplace_back(std::string(name), std::move(value));
}

// The pointer holds only until the list is changed.
const std::string* findHeader(const Headers& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (equalsIgnoringCase(header.first, name)) {
      return &header.second;
    }
  }
  return nullptr;
}

Reply jsonReply(int status, const json::Value& body, const Headers& extra) {
  Reply reply;
  reply.status = status;
  reply.headers = securityHeaders();
  setHeader(reply.headers, "Content-Type", "application/json; charset=utf-8");
  setHeader(reply.headers, "Cache-Control", "no-store");
  for (const auto& [name, value] : extra) {
    // With setHeader() a second cookie would erase the first.
    if (equalsIgnoringCase(name, "Set-Cookie")) {
      addHeader(reply.headers, name, value);
    } else {
      setHeader(reply.headers, name, value);
    }
  }
  reply.body = json::stringify(body);
  return reply;
}

// The HttpError only carries the sentence into errorBody(); the reply's status comes from the
// first argument.
Reply errorReply(int status, std::string_view sentence) {
  return jsonReply(status, errorBody(HttpError(status, std::string(sentence))));
}

}  // namespace pellora::server
