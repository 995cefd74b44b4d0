// Signed-in browsers: the in-memory session records, the session cookie, and the Live control token
// (the session of the device that drives the Live screen).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/json.hpp"

namespace pellora::server {

inline constexpr std::int64_t kSessionLifetimeMs = 12LL * 60 * 60 * 1000;
inline constexpr std::string_view kSessionCookieName = "pellora_session";

struct Session {
  std::string deviceId;
  std::optional<std::string> username;  // absent for the shared operator
  bool localBooth = false;              // signed in on the booth computer
  std::int64_t expires = 0;             // milliseconds since 1970
  // Shared-operator sessions.
  bool shared = false;
  std::optional<std::string> version;
  std::optional<std::string> pairingKey;
  // Workspace-member sessions.
  std::optional<std::string> memberId;
  std::optional<std::string> churchId;
  std::optional<std::string> role;
  std::optional<std::string> boothHash;
  // Personal-PIN sessions (also member sessions): the PIN hash used.
  std::optional<std::string> pinHash;
  bool locked = false;
};

// Session records travel in the update hand-over as JSON.
json::Value sessionToJson(const Session& session);
Session sessionFromJson(const json::Value& value);

struct SessionStore {
  std::unordered_map<std::string, Session> sessions;
  std::optional<std::string> liveControlToken;

  Session* find(std::string_view token);
  void erase(std::string_view token);
};

// The token of the session cookie: "pellora_session=" at the start of the Cookie header or after ";"
// and optional spaces, then exactly 64 lower-case hex digits, then ";" or the end.
std::optional<std::string> sessionTokenFromCookies(std::string_view cookieHeader);

// The Set-Cookie value that starts a session, and the one that ends it. `secure` when the console's
// public origin is https.
std::string sessionCookie(std::string_view token, bool secure);
std::string signOutCookie(bool secure);

// Milliseconds since 1970 by the wall clock (sessions and throttles are kept in wall time so that
// sessions carried across an update restart keep their expiry).
std::int64_t nowMs();

}  // namespace pellora::server
