/*
 * Builds the ConsoleConfig at start-up from named variables, stopping with a runtime_error at the
 * first value it cannot accept. The lookup comes in as a function, so the same checks run on the
 * process environment or on values a caller supplies. Numeric text goes through jsNumber, and
 * parsePort narrows its result to a port. Variables read through nonEmpty keep their default when
 * set to nothing, whereas the port and the sample switch are looked up directly.
 */
#include "server/console_config.hpp"

#include <boost/url/parse.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "common/text.hpp"

namespace pellora::server {

namespace {

// Sums in a double, so a very long digit string loses precision or reaches infinity instead of
// wrapping round, and the callers' range checks then refuse it. "1F" in base 16 gives 1, then 1 *
// 16 + 15 = 31.
std::optional<double> integerFromDigits(std::string_view digits, int base) {
  if (digits.empty()) {
    return std::nullopt;
  }
  double value = 0;
  for (char c : digits) {
    // 99 is above every base used here, so a character that is no digit fails the same test as '8'
    // does in base 8.
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : 99;
    if (digit >= base) {
      return std::nullopt;
    }
    value = value * base + digit;
  }
  return value;
}

// Number(text) for the forms an environment variable could plausibly hold.
std::optional<double> jsNumber(std::string_view text) {
  text = text::jsTrim(text);
  if (text.empty()) {
    return 0.0;
  }
  // A bare "0x" is too short for this branch and is refused further down, where parsing stops at
  // the x. Setting bit 0x20 lowers the letter, so "0X1F" and "0x1F" read alike.
  if (text.size() > 2 && text[0] == '0') {
    char kind = static_cast<char>(text[1] | 0x20);
    int base = kind == 'x' ? 16 : kind == 'o' ? 8 : kind == 'b' ? 2 : 0;
    if (base != 0) {
      return integerFromDigits(text.substr(2), base);
    }
  }
  std::string_view body = text;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body == "Infinity") {
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  // std::from_chars takes a minus sign of its own and words such as "inf" and "nan", so without
  // this test "--5" would come out as a number.
  if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.')) {
    return std::nullopt;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // The whole text must be used up: "1e3" gives 1000, but "80a" stops at the letter and is
  // refused.
  if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::string> nonEmpty(const EnvironmentLookup& environment, std::string_view name) {
  auto value = environment(name);
  if (value && value->empty()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

EnvironmentLookup processEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // The name is copied into a string because getenv needs a terminating zero, which a
    // string_view does not promise.
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  };
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
  auto value = jsNumber(text);
  // The range is tested while the value is still a double, since converting one that does not fit
  // into 16 bits is undefined. "0x50" passes as 80; "80.5" fails the trunc comparison.
  if (!value || !std::isfinite(*value) || std::trunc(*value) != *value || *value < 0 || *value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(*value);
}

// Path, query and user name are dropped and scheme and host are lowered, so different spellings of
// one origin compare equal. Port 443 disappears from an https address but stays on an http one.
std::optional<std::string> originOf(std::string_view address) {
  auto url = boost::urls::parse_absolute_uri(address);
  if (!url || !url->has_authority()) {
    return std::nullopt;
  }
  std::string scheme = text::asciiLower(url->scheme());
  if (scheme != "http" && scheme != "https") {
    return std::nullopt;
  }
  std::string host = text::asciiLower(url->encoded_host());
  if (host.empty()) {
    return std::nullopt;
  }
  std::string origin = scheme + "://" + host;
  if (url->has_port() && !url->port().empty()) {
    auto port = url->port_number();
    bool defaultPort = (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
    if (!defaultPort) {
      origin += ":" + std::to_string(port);
    }
  }
  return origin;
}

ConsoleConfig readConsoleConfig(const EnvironmentLookup& environment, const std::filesystem::path& workingDir,
                                const std::filesystem::path& publicDir) {
  ConsoleConfig config;
  config.publicDir = publicDir;
  if (auto host = nonEmpty(environment, "PELLORA_HOST")) {
    config.host = *host;
  }
  // Skips nonEmpty, so a variable that is set but empty means port 0, not the default 4173.
  if (auto port = environment("PELLORA_PORT")) {
    auto parsed = parsePort(*port);
    if (!parsed) {
      throw std::runtime_error("Invalid PELLORA_PORT.");
    }
    config.port = *parsed;
  }
  // An absolute data folder replaces the working folder in this join. Normalising works on the
  // text alone, so the folder need not exist yet.
  config.dataDir =
      (workingDir / nonEmpty(environment, "PELLORA_DATA_DIR").value_or("data")).lexically_normal();
  if (auto origin = nonEmpty(environment, "PELLORA_ORIGIN")) {
    // Stored in its normalised form; secureCookies() depends on the scheme being in lower case.
    config.publicOrigin = originOf(*origin);
    if (!config.publicOrigin) {
      throw std::runtime_error("Invalid PELLORA_ORIGIN.");
    }
  }
  if (auto user = nonEmpty(environment, "PELLORA_ADMIN_USER")) {
    config.adminUsername = *user;
  }
  config.adminPassword = nonEmpty(environment, "PELLORA_ADMIN_PASSWORD");
  config.triggerKey = nonEmpty(environment, "PELLORA_TRIGGER_KEY");
  if (config.triggerKey && text::utf16Length(*config.triggerKey) < 24) {
    throw std::runtime_error("Use at least 24 characters for PELLORA_TRIGGER_KEY.");
  }
  config.workspaceUrl = nonEmpty(environment, "PELLORA_WORKSPACE_URL");
  // Exactly "1" switches the sample on; unset, "true" or " 1" leave it off.
  config.sample = environment("PELLORA_SAMPLE_SHOW") == std::optional<std::string>("1");
  config.youtubeKey = nonEmpty(environment, "PELLORA_YOUTUBE_API_KEY");
  if (auto timeout = nonEmpty(environment, "PELLORA_REQUEST_TIMEOUT_MS")) {
    auto value = jsNumber(*timeout);
    if (!value || !std::isfinite(*value) || *value < 1 || *value > 3600000 || std::trunc(*value) != *value) {
      throw std::runtime_error("Invalid PELLORA_REQUEST_TIMEOUT_MS.");
    }
    config.requestTimeout = std::chrono::milliseconds(static_cast<long long>(*value));
  }
  // Only the project's own tests move the Art-Net and DDP ports, to capture frames on loopback
  // without the privileges a receiver on 6454 would need next to another console.
  for (auto [name, port] : {std::pair{"PELLORA_ARTNET_PORT", &config.artNetPort},
                            std::pair{"PELLORA_DDP_PORT", &config.ddpPort}}) {
    if (auto value = nonEmpty(environment, name)) {
      auto parsed = parsePort(*value);
      // Zero is refused here, unlike for PELLORA_PORT, because frames are sent to this port. A
      // value of blanks also reads as 0 and ends here.
      if (!parsed || *parsed == 0) throw std::runtime_error(std::string("Invalid ") + name + ".");
      *port = *parsed;
    }
  }
  return config;
}

}  // namespace pellora::server
