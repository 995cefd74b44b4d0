/*
 * Converts session records to and from JSON, finds them by token, and reads and writes the cookie
 * that carries the token. The token that sessionTokenFromCookies takes from a request is the key
 * for SessionStore::find. Reading a record does not fail on missing or mistyped fields: they
 * become empty, false or zero.
 */
#include "server/access/sessions.hpp"

#include <algorithm>
#include <chrono>

namespace pellora::server {

namespace {

bool isLowerHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

void putOptional(json::Object& object, std::string_view key, const std::optional<std::string>& value) {
  if (value) {
    object[key] = *value;
  }
}

std::optional<std::string> optionalText(const json::Value& object, std::string_view key) {
  const json::Value* value = json::member(object, key);
  auto text = value != nullptr ? json::stringOf(*value) : std::nullopt;
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Only a JSON true counts. A missing key, null, the number 1 or the text "true" all read as false.
bool flag(const json::Value& object, std::string_view key) {
  const json::Value* value = json::member(object, key);
  return value != nullptr && value->is_bool() && value->as_bool();
}

// The result starts with ";" because it is appended straight to the name and value. A Max-Age of 0
// makes the browser drop the cookie at once, which is how signOutCookie works.
std::string cookieAttributes(std::string_view maxAge, bool secure) {
  std::string attributes = "; Path=/; HttpOnly; SameSite=Strict; Max-Age=";
  attributes += maxAge;
  if (secure) {
    attributes += "; Secure";
  }
  return attributes;
}

}  // namespace

json::Value sessionToJson(const Session& session) {
  json::Object object;
  object["deviceId"] = session.deviceId;
  putOptional(object, "username", session.username);
  object["localBooth"] = session.localBooth;
  object["expires"] = session.expires;
  // Written only when true; flag() reads a missing key as false, so the record comes back the
  // same.
  if (session.shared) {
    object["shared"] = true;
  }
  putOptional(object, "version", session.version);
  putOptional(object, "pairingKey", session.pairingKey);
  putOptional(object, "memberId", session.memberId);
  putOptional(object, "churchId", session.churchId);
  putOptional(object, "role", session.role);
  putOptional(object, "boothHash", session.boothHash);
  putOptional(object, "pinHash", session.pinHash);
  if (session.locked) {
    object["locked"] = true;
  }
  return object;
}

Session sessionFromJson(const json::Value& value) {
  Session session;
  session.deviceId = optionalText(value, "deviceId").value_or("");
  session.username = optionalText(value, "username");
  session.localBooth = flag(value, "localBooth");
  // Without a numeric expiry the session gets 0, which resolveSession treats as long expired.
  const json::Value* expires = json::member(value, "expires");
  session.expires = expires != nullptr && json::isNumber(*expires)
                        ? static_cast<std::int64_t>(json::toNumber(*expires))
                        : 0;
  session.shared = flag(value, "shared");
  session.version = optionalText(value, "version");
  session.pairingKey = optionalText(value, "pairingKey");
  session.memberId = optionalText(value, "memberId");
  session.churchId = optionalText(value, "churchId");
  session.role = optionalText(value, "role");
  session.boothHash = optionalText(value, "boothHash");
  session.pinHash = optionalText(value, "pinHash");
  session.locked = flag(value, "locked");
  return session;
}

// The pointer leads into the map. Adding other sessions leaves it valid, but erasing this one does
// not.
Session* SessionStore::find(std::string_view token) {
  auto it = sessions.find(std::string(token));
  return it == sessions.end() ? nullptr : &it->second;
}

void SessionStore::erase(std::string_view token) {
  sessions.erase(std::string(token));
}

std::optional<std::string> sessionTokenFromCookies(std::string_view header) {
  const std::string prefix = std::string(kSessionCookieName) + "=";
  std::size_t at = 0;
  // The position may equal the header's size, for an empty header or after a final ";"; substr
  // then gives an empty view instead of throwing.
  while (at <= header.size()) {
    if (header.substr(at).starts_with(prefix)) {
      std::string_view rest = header.substr(at + prefix.size());
      // A value of 65 hex digits fails here, since rest[64] is neither the end nor ";". The search
      // then goes on behind the next ";", so a malformed cookie does not hide a good one of the
      // same name further on.
      if (rest.size() >= 64 && std::all_of(rest.begin(), rest.begin() + 64, isLowerHex) &&
          (rest.size() == 64 || rest[64] == ';')) {
        return std::string(rest.substr(0, 64));
      }
    }
    auto semicolon = header.find(';', at);
    if (semicolon == std::string_view::npos) {
      break;
    }
    at = semicolon + 1;
    while (at < header.size() && (header[at] == ' ' || header[at] == '\t')) {
      ++at;
    }
  }
  return std::nullopt;
}

std::string sessionCookie(std::string_view token, bool secure) {
  // Max-Age counts seconds: 43,200,000 ms / 1000 = 43200, the same twelve hours that startSession
  // adds to the record's expiry.
  return std::string(kSessionCookieName) + "=" + std::string(token) +
         cookieAttributes(std::to_string(kSessionLifetimeMs / 1000), secure);
}

std::string signOutCookie(bool secure) {
  return std::string(kSessionCookieName) + "=" + cookieAttributes("0", secure);
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace pellora::server
