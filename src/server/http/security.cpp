/*
 * Builds the policy headers for replies and decides from a request's headers and peer address whom
 * it speaks for. Both request checks reduce the Host header to a bare lower-case name through
 * hostNameOf, then compare that name as text. The state-change check refuses by throwing, while
 * the booth check only answers true or false. Nothing is kept between calls; interface addresses
 * are asked for again each time they are needed.
 */
#include "server/http/security.hpp"

#include <boost/url/authority_view.hpp>

#include <algorithm>

#include "common/text.hpp"
#include "server/http/http_error.hpp"

namespace pellora::server {

namespace {

constexpr const char* kUseOwnAddress = "Use the console at its own address.";

}  // namespace

Headers securityHeaders() {
  return {
      {"Content-Security-Policy", kContentSecurityPolicy},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
  };
}

std::string indexContentSecurityPolicy() {
  // The base policy has no closing semicolon, hence the leading one here. A script-src replaces
  // default-src for scripts, so 'self' has to be repeated or the page's own scripts would be
  // blocked.
  return std::string(kContentSecurityPolicy) + "; script-src 'self' " + kYouTubeApiScript + " " +
         kYouTubePlayerScripts + "; frame-src " + kYouTubeEmbedOrigin + ";";
}

std::optional<std::string> hostNameOf(std::string_view hostHeader) {
  if (hostHeader.empty()) {
    return std::nullopt;
  }
  auto authority = boost::urls::parse_authority(hostHeader);
  if (!authority || authority->has_userinfo()) {
    return std::nullopt;
  }
  if (authority->has_port()) {
    std::string_view port = authority->port();
    unsigned long value = 0;
    for (char c : port) {
      // Checking the limit at every digit keeps a long port from overflowing: 65535 passes and
      // 65536 stops the loop. A character that is no digit may give a meaningless value, but it is
      // refused in the same round. An empty port, as in "localhost:", passes.
      value = value * 10 + static_cast<unsigned long>(c - '0');
      if (c < '0' || c > '9' || value > 65535) {
        return std::nullopt;
      }
    }
  }
  std::string host;
  switch (authority->host_type()) {
    case boost::urls::host_type::ipv4:
    case boost::urls::host_type::ipv6:
      host = std::string(authority->host_address());
      break;
    case boost::urls::host_type::name:
      // Percent-escapes in a Host header are never a real name.
      if (authority->encoded_host().find('%') != std::string_view::npos) {
        return std::nullopt;
      }
      host = std::string(authority->encoded_host());
      break;
    default:
      return std::nullopt;
  }
  if (host.empty()) {
    return std::nullopt;
  }
  return text::asciiLower(host);
}

std::string_view plainRemoteAddress(std::string_view address) {
  constexpr std::string_view mapped = "::ffff:";
  if (address.size() > mapped.size() && equalsIgnoringCase(address.substr(0, mapped.size()), mapped) &&
      address.find('.') != std::string_view::npos) {
    return address.substr(mapped.size());
  }
  return address;
}

bool isLoopbackName(std::string_view hostName) {
  return hostName == "127.0.0.1" || hostName == "::1" || hostName == "localhost";
}

bool namesThisConsole(std::string_view hostHeader, const ConsoleNames& names) {
  auto host = hostNameOf(hostHeader);
  if (!host) {
    return false;
  }
  if (isLoopbackName(*host)) {
    return true;
  }
  if (names.publicOrigin) {
    auto origin = std::string_view(*names.publicOrigin);
    auto schemeEnd = origin.find("://");
    // Only host names are compared, so scheme and port play no part here. An origin that does not
    // parse gives nullopt, which cannot equal the host found above.
    if (schemeEnd != std::string_view::npos && hostNameOf(origin.substr(schemeEnd + 3)) == host) {
      return true;
    }
  }
  if (names.interfaceAddresses) {
    auto addresses = names.interfaceAddresses();
    if (std::find(addresses.begin(), addresses.end(), *host) != addresses.end()) {
      return true;
    }
  }
  return false;
}

void checkSameOrigin(const Request& request, const ConsoleNames& names) {
  auto host = request.header("Host");
  // A configured public origin is the console's name: a proxy in front of it may forward its own
  // Host, and the Origin comparison below already ties the request to that name. Without one, the
  // Host must name this console, so a page on a rebound DNS name cannot pass as the console's own.
  if (!names.publicOrigin && (!host || !namesThisConsole(*host, names))) {
    throw HttpError(403, kUseOwnAddress);
  }
  auto origin = request.header("Origin");
  // Not every client sends Origin, so its absence alone is no refusal. Only the value "cross-site"
  // is turned away; a missing marker, "same-origin", "same-site" and "none" all pass.
  if (!origin) {
    auto site = request.header("Sec-Fetch-Site");
    if (site && *site == "cross-site") {
      throw HttpError(403, kUseOwnAddress);
    }
    return;
  }
  std::string expected =
      names.publicOrigin ? *names.publicOrigin : "http://" + std::string(host.value_or(""));
  if (*origin != expected) {
    throw HttpError(403, kUseOwnAddress);
  }
}

bool isBoothComputer(const Request& request) {
  // A proxy on the booth computer would itself connect from a loopback address, so a forwarding
  // header means the request may have begun elsewhere.
  if (request.hasHeader("Forwarded") || request.hasHeader("X-Forwarded-For")) {
    return false;
  }
  auto host = request.header("Host");
  if (!host) {
    return false;
  }
  auto name = hostNameOf(*host);
  if (!name || !isLoopbackName(*name)) {
    return false;
  }
  return isLoopbackName(plainRemoteAddress(request.remoteAddress()));
}

}  // namespace pellora::server
