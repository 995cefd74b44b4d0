// What every reply carries, and the two questions asked of a request's origin: may this
// state-changing request be trusted to come from the console's own page, and does it come from the
// booth computer itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/http_message.hpp"

namespace pellora::server {

inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; media-src 'self' blob:; "
    "base-uri 'none'; frame-ancestors 'none'; form-action 'self'";

// The interface page embeds the YouTube player, so its policy also admits the player's scripts and
// the privacy-enhanced embed frame.
inline constexpr const char* kYouTubeApiScript = "https://www.youtube.com/iframe_api";
inline constexpr const char* kYouTubePlayerScripts = "https://www.youtube.com/s/player/";
inline constexpr const char* kYouTubeEmbedOrigin = "https://www.youtube-nocookie.com";

// Content-Security-Policy, X-Content-Type-Options and Referrer-Policy.
Headers securityHeaders();
std::string indexContentSecurityPolicy();

// The host name of a Host header value: lower case, IPv6 brackets removed; nullopt when the value
// is not a host with an optional port.
std::optional<std::string> hostNameOf(std::string_view hostHeader);

// Strips the "::ffff:" of an IPv4-mapped IPv6 address.
std::string_view plainRemoteAddress(std::string_view address);

bool isLoopbackName(std::string_view hostName);

// The names under which this console may be addressed: its loopback names, the addresses of its
// network interfaces, and the host of the configured public origin.
struct ConsoleNames {
  std::optional<std::string> publicOrigin;
  // Current interface addresses as text (they can change while the console runs).
  std::function<std::vector<std::string>()> interfaceAddresses;
};

bool namesThisConsole(std::string_view hostHeader, const ConsoleNames& names);

// Throws 403 "Use the console at its own address." unless the request may change state: its Host
// names this console (so a page on a rebound foreign name cannot pass by sending a matching Origin),
// and it either carries the expected Origin or no Origin and no cross-site fetch marker.
void checkSameOrigin(const Request& request, const ConsoleNames& names);

// True only for a request made on the booth computer itself through its loopback name.
bool isBoothComputer(const Request& request);

}  // namespace pellora::server
