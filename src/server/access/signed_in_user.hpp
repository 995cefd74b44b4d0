// Who is signed in: sessions resolved to users, the role checks, starting a session, and the Live
// control holder that sign-in has to keep in step.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "server/console_state.hpp"
#include "server/http/http_message.hpp"

namespace pellora::server {

struct User {
  enum class Kind { account, member, sharedOperator };
  Kind kind = Kind::account;
  std::optional<std::string> username;
  std::string name;
  std::string role;
  std::optional<bool> disabled;
  std::optional<std::string> email;
  std::optional<std::string> memberId;
  std::optional<std::string> boothHash;  // a member's booth-code hash, when the member has a code
};

User userFromAccount(const Account& account);
// A workspace member (an element of the pairing record's member list) as a user.
User memberUser(const json::Value& member);
User sharedOperator();

// {username, name, role, disabled}, leaving out what the user does not have.
json::Object publicUser(const User& user);

// The pairing record when it belongs to the configured workspace, and its member list.
const json::Value* activePairing(const ConsoleState& state);
const json::Array* memberList(const ConsoleState& state);
bool pairedWithMembers(const ConsoleState& state);
std::optional<std::string> pairingKey(const ConsoleState& state);
std::optional<std::string> pairedChurchId(const ConsoleState& state);

// The operator access in force (local, the workspace's, or "users" when neither applies).
OperatorAccess operatorAccessInForce(const ConsoleState& state);

// The local administrator that stays usable on the booth computer while paired.
std::optional<std::string> recoveryUsername(const ConsoleState& state);
// The local account (or the pairing's recovery account) a username signs in as, when enabled.
std::optional<Account> signInAccount(const ConsoleState& state, std::string_view username);

// A session as a user, judged with `local` as the booth-computer flag; the booth lock and the
// session's own lock are not considered here.
std::optional<User> resolveSession(const ConsoleState& state, const Session& session, bool local);

struct SignedIn {
  User user;
  std::string token;
  Session* session = nullptr;
};

// `currentUser`: nothing while the booth is locked, for an unknown or locked session, or one that no
// longer resolves.
std::optional<SignedIn> currentUser(ConsoleState& state, const Request& request);

// 401 "Sign in to Pellora Lighting." without a user; 403 "An administrator is required." when an
// administrator is wanted and the user is not one.
SignedIn requireUser(ConsoleState& state, const Request& request, bool administrator);

// The deviceId of the Live control holder, or nullopt when the token's session no longer qualifies.
std::optional<std::string> liveControlHolder(ConsoleState& state);

// A state update to every event stream. The Live control token goes first when its holder is gone.
void broadcastStateUpdate(ConsoleState& state);

// The extras of a session being started.
struct SessionStart {
  bool shared = false;
  std::optional<std::string> pinHash;
  json::Object extraMembers;
  Headers extraCookies;  // Set-Cookie values
};

// `startSession`: unlocks the booth (or refuses a shared operator while it is locked and not in "pin"
// mode), replaces the request's current session, carries Live control over, and answers
// {"user": ..., ...extra} with the new session cookie. Throws when writing the lock file fails.
Reply startSession(ConsoleState& state, const Request& request, const User& user, SessionStart start = {});

// Writes the booth lock, then keeps it.
void setBoothLock(ConsoleState& state, bool locked);

// Every 15 seconds: expired sessions, a Live control holder gone, expired throttle records.
void signInHousekeeping(ConsoleState& state);

}  // namespace pellora::server
