/*
 * Resolves stored sessions to users, judging them against the accounts, pairing record and
 * operator access as they are now. startSession copies into a session the facts it depends on, and
 * resolveSession later compares them with the current state, so a change of role, code, PIN or
 * pairing can end a session without anyone touching it. currentUser and requireUser put the lock
 * checks and the role check on top of that. The Live control token names one of the sessions, so
 * code that removes or invalidates sessions follows up with broadcastStateUpdate, which drops the
 * token once its holder no longer resolves.
 */
#include "server/access/signed_in_user.hpp"

#include "common/ids.hpp"
#include "common/state_store.hpp"
#include "server/http/http_error.hpp"

namespace pellora::server {

User memberUser(const json::Value& member) {
  User user;
  user.kind = User::Kind::member;
  user.username = json::stringField(member, "username");
  user.name = json::stringField(member, "name").value_or("");
  user.role = json::stringField(member, "role").value_or("");
  user.email = json::stringField(member, "email");
  user.memberId = json::stringField(member, "id");
  user.boothHash = json::stringField(member, "hash");
  return user;
}

namespace {

// Finds the member by id and compares the record with what startSession stored. A different
// church, role, booth code or PIN makes the session resolve to nobody, as does a member who has
// left the list.
std::optional<User> resolveMemberSession(const ConsoleState& state, const Session& session, bool local) {
  // A session begun with a personal PIN counts only when judged as local.
  if (session.pinHash && !local) {
    return std::nullopt;
  }
  auto church = pairedChurchId(state);
  const json::Array* members = memberList(state);
  if (!church || *church != session.churchId || members == nullptr) {
    return std::nullopt;
  }
  for (const auto& member : *members) {
    if (json::stringField(member, "id") != session.memberId) {
      continue;
    }
    // A missing hash equals a missing hash, so a member without a booth code still matches a
    // session that recorded none.
    if (json::stringField(member, "hash") != session.boothHash ||
        json::stringField(member, "role") != session.role) {
      return std::nullopt;
    }
    // Compared only for PIN sessions, so a changed PIN leaves the member's booth-code sessions
    // alone.
    if (session.pinHash && json::stringField(member, "pinHash") != session.pinHash) {
      return std::nullopt;
    }
    return memberUser(member);
  }
  return std::nullopt;
}

}  // namespace

User userFromAccount(const Account& account) {
  User user;
  user.kind = User::Kind::account;
  user.username = account.username;
  user.name = account.name;
  user.role = account.role;
  user.disabled = account.disabled;
  return user;
}

User sharedOperator() {
  User user;
  user.kind = User::Kind::sharedOperator;
  user.name = "Shared operator";
  user.role = std::string(kRoleOperator);
  return user;
}

json::Object publicUser(const User& user) {
  json::Object object;
  if (user.username) {
    object["username"] = *user.username;
  }
  object["name"] = user.name;
  object["role"] = user.role;
  if (user.disabled) {
    object["disabled"] = *user.disabled;
  }
  return object;
}

const json::Value* activePairing(const ConsoleState& state) {
  const json::Value* record = state.workspace->pairingRecord();
  if (record == nullptr || !record->is_object() || !state.workspace->pairedWithThisWorkspace()) {
    return nullptr;
  }
  return record;
}

// Null means there is no usable list. An empty array still yields a pointer, so pairedWithMembers
// is true for a workspace with no members.
const json::Array* memberList(const ConsoleState& state) {
  const json::Value* record = activePairing(state);
  const json::Value* members = record != nullptr ? json::member(*record, "members") : nullptr;
  return members != nullptr && members->is_array() ? &members->as_array() : nullptr;
}

bool pairedWithMembers(const ConsoleState& state) {
  return memberList(state) != nullptr;
}

std::optional<std::string> pairingKey(const ConsoleState& state) {
  const json::Value* record = activePairing(state);
  const auto key = record != nullptr ? json::stringField(*record, "key") : std::nullopt;
  return key ? std::optional<std::string>(*key) : std::nullopt;
}

std::optional<std::string> pairedChurchId(const ConsoleState& state) {
  const json::Value* record = activePairing(state);
  const json::Value* church = record != nullptr ? json::member(*record, "church") : nullptr;
  const auto id = church != nullptr ? json::stringField(*church, "id") : std::nullopt;
  return id ? std::optional<std::string>(*id) : std::nullopt;
}

// A pairing record that is present but not null shuts out the local setting, even when it belongs
// to another workspace: activePairing is then null and the default access applies. Unreadable
// access data also falls back to the default instead of throwing into every caller.
OperatorAccess operatorAccessInForce(const ConsoleState& state) {
  if (state.workspace->pairingError()) {
    return OperatorAccess{};
  }
  const json::Value* record = state.workspace->pairingRecord();
  if (record != nullptr && !record->is_null()) {
    const json::Value* access =
        activePairing(state) != nullptr ? json::member(*record, "operatorAccess") : nullptr;
    if (access == nullptr) {
      return OperatorAccess{};
    }
    try {
      return operatorAccessFromJson(*access);
    } catch (const std::exception&) {
      return OperatorAccess{};
    }
  }
  return state.accounts.empty() ? OperatorAccess{} : state.operatorAccess;
}

// The name in the pairing record wins; otherwise it is the first enabled administrator in list
// order.
std::optional<std::string> recoveryUsername(const ConsoleState& state) {
  if (const json::Value* record = activePairing(state)) {
    if (auto name = json::stringField(*record, "recoveryUsername")) {
      return std::string(*name);
    }
  }
  for (const auto& account : state.accounts) {
    if (account.role == kRoleAdmin && !account.disabled) {
      return account.username;
    }
  }
  return std::nullopt;
}

// The pairing's recovery account hides a local account of the same username. If it is disabled or
// cannot be parsed the answer is nobody, not the local account.
std::optional<Account> signInAccount(const ConsoleState& state, std::string_view username) {
  if (const json::Value* record = activePairing(state)) {
    const json::Value* recovery = json::member(*record, "recoveryAccount");
    if (recovery != nullptr &&
        json::stringField(*recovery, "username") == std::optional<std::string>(username)) {
      try {
        auto accounts = accountsFromJson(json::Array{*recovery});
        if (!accounts.front().disabled) {
          return accounts.front();
        }
      } catch (const std::exception&) {
      }
      return std::nullopt;
    }
  }
  for (const auto& account : state.accounts) {
    if (account.username == username) {
      return account.disabled ? std::nullopt : std::optional<Account>(account);
    }
  }
  return std::nullopt;
}

std::optional<User> resolveSession(const ConsoleState& state, const Session& session, bool local) {
  // A session ends at the exact millisecond: with expires at 1000 it resolves at 999 and not at
  // 1000.
  if (session.expires <= nowMs()) {
    return std::nullopt;
  }
  if (session.shared) {
    // changeOperatorAccess stores a new version with each change, which ends the shared sessions
    // begun under the old one. The key comparison does the same when the pairing changes.
    OperatorAccess access = operatorAccessInForce(state);
    if (access.mode == kModeUsers || access.version != session.version ||
        pairingKey(state) != session.pairingKey) {
      return std::nullopt;
    }
    return sharedOperator();
  }
  if (session.memberId) {
    return resolveMemberSession(state, session, local);
  }
  if (!session.username) {
    return std::nullopt;
  }
  // While paired with members, a local account works only for the recovery user, and both flags
  // are needed: the session must have begun on the booth computer and also be judged as local now.
  if (pairedWithMembers(state) &&
      !(recoveryUsername(state) == session.username && local && session.localBooth)) {
    return std::nullopt;
  }
  auto account = signInAccount(state, *session.username);
  if (!account) {
    return std::nullopt;
  }
  return userFromAccount(*account);
}

std::optional<SignedIn> currentUser(ConsoleState& state, const Request& request) {
  if (state.locked) {
    return std::nullopt;
  }
  auto token = sessionTokenFromCookies(request.cookies());
  Session* session = token ? state.sessions.find(*token) : nullptr;
  if (session == nullptr || session->locked) {
    return std::nullopt;
  }
  auto user = resolveSession(state, *session, isBoothComputer(request));
  if (!user) {
    return std::nullopt;
  }
  // The pointer refers to the stored session, so it must not be used once that session may have
  // been erased, for example after a co_await.
  return SignedIn{std::move(*user), *token, session};
}

SignedIn requireUser(ConsoleState& state, const Request& request, bool administrator) {
  auto signedIn = currentUser(state, request);
  if (!signedIn) {
    throw HttpError(401, "Sign in to Pellora Lighting.");
  }
  if (administrator && signedIn->user.role != kRoleAdmin) {
    throw HttpError(403, "An administrator is required.");
  }
  return std::move(*signedIn);
}

std::optional<std::string> liveControlHolder(ConsoleState& state) {
  if (!state.sessions.liveControlToken || state.locked) {
    return std::nullopt;
  }
  Session* session = state.sessions.find(*state.sessions.liveControlToken);
  // There is no request to judge here, so the place where the session began stands in for the
  // local flag.
  if (session == nullptr || session->locked || !resolveSession(state, *session, session->localBooth)) {
    return std::nullopt;
  }
  return session->deviceId;
}

void broadcastStateUpdate(ConsoleState& state) {
  if (!liveControlHolder(state)) {
    state.sessions.liveControlToken.reset();
  }
  if (state.hooks.broadcastUpdate) {
    state.hooks.broadcastUpdate();
  }
}

void setBoothLock(ConsoleState& state, bool locked) {
  // The file comes first: if writing throws, the lock in memory stays as it was.
  state::writeState(state.lockFile(), json::Value(locked));
  state.locked = locked;
}

Reply startSession(ConsoleState& state, const Request& request, const User& user, SessionStart start) {
  if (state.locked) {
    // While the booth is locked, a shared sign-in may lift the lock only in PIN mode; individual
    // users may lift it in any mode.
    if (start.shared && operatorAccessInForce(state).mode != kModePin) {
      throw HttpError(403, "Unlock the booth with an individual account or a configured operator PIN.");
    }
    setBoothLock(state, false);
  }

  auto oldToken = sessionTokenFromCookies(request.cookies());
  // Must come after the unlock, because liveControlHolder reports nobody while the booth is
  // locked, and before the erase, because it has to resolve the old session.
  bool heldControl =
      oldToken && state.sessions.liveControlToken == oldToken && liveControlHolder(state).has_value();
  if (oldToken) {
    state.sessions.erase(*oldToken);
  }

  std::string token = ids::newSessionToken();
  Session session;
  session.deviceId = ids::newUuid();
  session.localBooth = isBoothComputer(request);
  session.expires = nowMs() + kSessionLifetimeMs;
  if (start.shared) {
    session.shared = true;
    session.version = operatorAccessInForce(state).version;
    session.pairingKey = pairingKey(state);
  } else if (user.kind == User::Kind::member) {
    session.username = user.username;
    session.memberId = user.memberId;
    session.churchId = pairedChurchId(state);
    session.role = user.role;
    session.boothHash = user.boothHash;
    session.pinHash = start.pinHash;
  } else {
    // Only the username is kept, so a new role shows at once, and updateUser has to erase these
    // sessions itself when the password changes.
    session.username = user.username;
  }
  std::string deviceId = session.deviceId;
  state.sessions.sessions[token] = std::move(session);

  // When this request held control, its token now names an erased session. The token must move to
  // the new session before broadcastStateUpdate runs, or it would be dropped there. The broadcast
  // is needed even then, since the holder has a new deviceId.
  bool holderGone = state.sessions.liveControlToken && !liveControlHolder(state);
  if (heldControl) {
    state.sessions.liveControlToken = token;
  }
  if (heldControl || holderGone) {
    broadcastStateUpdate(state);
  }

  json::Object userBody = publicUser(user);
  userBody["deviceId"] = deviceId;
  json::Object body;
  body["user"] = std::move(userBody);
  for (const auto& member : start.extraMembers) {
    body[member.key()] = member.value();
  }
  Headers headers;
  addHeader(headers, "Set-Cookie", sessionCookie(token, state.secureCookies()));
  for (const auto& [name, value] : start.extraCookies) {
    addHeader(headers, "Set-Cookie", value);
  }
  return jsonReply(200, body, headers);
}

void signInHousekeeping(ConsoleState& state) {
  std::int64_t now = nowMs();
  // Expired sessions go first, so a Live control holder among them is already gone when the next
  // check looks.
  std::erase_if(state.sessions.sessions, [now](const auto& entry) { return entry.second.expires <= now; });
  if (state.sessions.liveControlToken && !liveControlHolder(state)) {
    broadcastStateUpdate(state);
  }
  state.throttles.sweep(now);
}

}  // namespace pellora::server
