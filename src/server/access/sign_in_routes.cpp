/*
 * Answers the requests that start, end, lock and describe a sign-in. Each sign-in handler reads
 * the body, passes a throttle, checks the secret on the hasher's pool and then calls startSession.
 * Every co_await lets other requests change the shared ConsoleState, so handlers copy what they
 * compare before a hash and look it up again afterwards. Pointers into the member list must not be
 * kept across such a wait. A failed secret is recorded on the throttle attempt before the 401 is
 * thrown.
 */
#include "server/access/sign_in_routes.hpp"

#include "common/js_lower_case.hpp"
#include "common/state_store.hpp"
#include "common/text.hpp"
#include "server/access/signed_in_user.hpp"
#include "server/http/http_error.hpp"
#include "server/http/request_body.hpp"

namespace pellora::server {

namespace {

constexpr const char* kWaitOneMinute = "Wait one minute before trying to sign in again.";
// One key for all devices, unlike the "user:" and "operator:" keys, which end in the remote
// address and so count each address by itself.
constexpr const char* kPersonalPinKey = "personal-booth-pin";

std::optional<std::string_view> bodyText(const json::Object& body, std::string_view key) {
  const json::Value* value = body.if_contains(key);
  return value != nullptr ? json::stringOf(*value) : std::nullopt;
}

// Only one personal PIN is checked at a time; the flag falls whatever way the check ends.
class PersonalPinCheck {
 public:
  explicit PersonalPinCheck(ConsoleState& state) : state_(state) { state_.personalPinCheckRunning = true; }
  ~PersonalPinCheck() { state_.personalPinCheckRunning = false; }
  PersonalPinCheck(const PersonalPinCheck&) = delete;
  PersonalPinCheck& operator=(const PersonalPinCheck&) = delete;

 private:
  ConsoleState& state_;
};

// Returns the first match, or nullptr for no list or no match. The pointer leads into the list
// itself, so use it before the next co_await. A member without the field never matches, not even
// an empty value.
const json::Value* findMember(const json::Array* members, std::string_view key, std::string_view value) {
  if (members == nullptr) {
    return nullptr;
  }
  for (const auto& member : *members) {
    if (json::stringField(member, key) == std::optional<std::string>(value)) {
      return &member;
    }
  }
  return nullptr;
}

// Answers callers who are not signed in too, with a null user, so a browser can learn which
// sign-in or setup to offer.
asio::awaitable<Reply> session(ConsoleState& state, Request& request) {
  auto token = sessionTokenFromCookies(request.cookies());
  Session* current = token ? state.sessions.find(*token) : nullptr;
  bool local = isBoothComputer(request);
  auto signedIn = currentUser(state, request);

  bool registrationAllowed = false;
  if (state.workspace->hasClient() && state.workspace->pairingRecord() == nullptr && local) {
    // On an unpaired booth computer, registration is open to anyone while no account exists; after
    // that it takes an administrator's local account.
    registrationAllowed = state.accounts.empty() || (signedIn && signedIn->user.kind == User::Kind::account &&
                                                     signedIn->user.role == kRoleAdmin);
  }

  json::Object body;
  body["mode"] = "lan";
  body["locked"] = state.locked;
  // True only for a locked session that would still resolve to a user.
  body["canSignOut"] =
      current != nullptr && current->locked && resolveSession(state, *current, local).has_value();
  body["paired"] = pairedWithMembers(state);
  body["operatorMode"] = operatorAccessInForce(state).mode;
  body["setup"] = state.accounts.empty() && !pairedWithMembers(state) && local;
  body["canRegister"] = registrationAllowed;
  if (signedIn) {
    json::Object user = publicUser(signedIn->user);
    user["deviceId"] = signedIn->session->deviceId;
    body["user"] = std::move(user);
  } else {
    body["user"] = nullptr;
  }
  co_return jsonReply(200, body);
}

asio::awaitable<Reply> setup(ConsoleState& state, Request& request) {
  if (!state.accounts.empty() || pairedWithMembers(state) || !isBoothComputer(request)) {
    throw HttpError(403, "First-time setup runs on the console computer.");
  }
  json::Object body = co_await readJsonObject(request, kFormBodyLimit);
  // Runs after each wait, once the body is read and again once the password is hashed, because two
  // setups can both pass the 403 check above before either has stored an account.
  auto stillFirst = [&] {
    if (!state.accounts.empty() || pairedWithMembers(state)) {
      throw HttpError(409, "An administrator already exists.");
    }
    if (state.workspace->registrationInProgress()) {
      throw HttpError(409, "Booth registration is already in progress.");
    }
  };
  stillFirst();
  // Overwrites whatever the request sent, so the first account is always an enabled administrator.
  body["role"] = kRoleAdmin;
  body["disabled"] = false;
  AccountDraft draft = draftAccount(body, nullptr);
  // newPassword is set here: with no existing account, draftAccount throws unless a usable
  // password was given.
  draft.account.password = co_await state.hasher->hashPassword(*draft.newPassword);
  // Another setup may have finished while the password was hashed.
  stillFirst();
  // The file is written before memory changes, so a write that throws leaves the console still
  // without accounts.
  state::writeState(state.accountsFile(), accountsToJson({draft.account}));
  state.accounts = {draft.account};
  co_return startSession(state, request, userFromAccount(draft.account));
}

// Waits until no other attempt from the address is being checked; 429 once its failures reached
// the limit.
asio::awaitable<void> takeTurn(ConsoleState& state, const std::string& key) {
  co_await awaitTurn(state.throttles, key);
  // Counted after the wait, since the attempt waited for may be the very failure that reached the
  // limit.
  if (state.throttles.failures(key, nowMs()) >= kSignInFailureLimit) {
    throw HttpError(429, kWaitOneMinute);
  }
}

asio::awaitable<Reply> login(ConsoleState& state, Request& request) {
  json::Object body = co_await readJsonObject(request, kFormBodyLimit);
  std::string key = "user:" + request.remoteAddress();
  co_await takeTurn(state, key);
  ThrottleAttempt attempt(state.throttles, key);
  std::string username = text::jsToLowerCase(text::jsTrim(bodyText(body, "username").value_or("")));
  const json::Value* password = body.if_contains("password");

  std::optional<User> user;
  if (state.workspace->pairingRecord() != nullptr) {
    const json::Value* candidate = nullptr;
    if (const json::Array* members = memberList(state)) {
      for (const auto& member : *members) {
        // Members without a hash are passed over, so they cannot hide a later one with the same
        // email or username.
        if (json::stringField(member, "hash") && (json::stringField(member, "email") == username ||
                                                  json::stringField(member, "username") == username)) {
          candidate = &member;
          break;
        }
      }
    }
    if (candidate != nullptr) {
      // A copy, because candidate may dangle once the hash below has been awaited.
      User member = memberUser(*candidate);
      PasswordHash code{std::string(json::textField(*candidate, "salt")), member.boothHash.value_or("")};
      auto typed = password != nullptr ? json::stringOf(*password) : std::nullopt;
      // A code that is not text becomes null, which checkPassword refuses at once.
      json::Value entered = typed ? json::Value(normalizeBoothCode(*typed)) : json::Value(nullptr);
      if (co_await state.hasher->checkPassword(code, &entered)) {
        // The member list may have been replaced while the code was hashed.
        const json::Value* current = findMember(memberList(state), "id", member.memberId.value_or(""));
        // Compares with the hash that was checked, so a code replaced during the wait no longer
        // signs in, and the user is built from the current record.
        if (current != nullptr && json::stringField(*current, "hash") == member.boothHash) {
          user = memberUser(*current);
        }
      }
    }
  }
  // Once paired, local accounts are closed except the recovery username on the booth computer. It
  // is a lambda so that the same test can run again after the hash, in case pairing changed
  // meanwhile.
  auto localAllowed = [&] {
    return !pairedWithMembers(state) || (recoveryUsername(state) == username && isBoothComputer(request));
  };
  if (!user && localAllowed()) {
    auto account = signInAccount(state, username);
    std::optional<PasswordHash> record;
    if (account) {
      record = account->password;
    }
    if (co_await state.hasher->checkPassword(record, password)) {
      // The account may have been disabled or its password changed meanwhile.
      auto current = signInAccount(state, username);
      if (current && current->password == account->password && localAllowed()) {
        user = userFromAccount(*current);
      }
    }
  }
  // An unknown name and a wrong password end in the same answer, so the reply does not tell which
  // usernames exist.
  if (!user) {
    attempt.fail(nowMs());
    throw HttpError(401, "That username or password is incorrect.");
  }
  attempt.succeed();
  co_return startSession(state, request, *user);
}

asio::awaitable<Reply> operatorLogin(ConsoleState& state, Request& request) {
  json::Object body = co_await readJsonObject(request, kFormBodyLimit);
  std::string key = "operator:" + request.remoteAddress();
  co_await takeTurn(state, key);
  ThrottleAttempt attempt(state.throttles, key);
  // A copy of the setting as it stands now, to compare with the one in force after the hash. In
  // open mode no PIN is asked for and the code goes straight to the session.
  OperatorAccess access = operatorAccessInForce(state);
  if (access.mode != kModeOpen && access.mode != kModePin) {
    throw HttpError(403, "Sign in with an individual account on this booth.");
  }
  if (access.mode == kModePin) {
    const json::Value* pin = body.if_contains("pin");
    auto pinText = pin != nullptr ? json::stringOf(*pin) : std::nullopt;
    bool accepted = false;
    // Text that is not 4 to 8 digits, such as "12a4", is refused without spending a hash but still
    // counts as a failure.
    if (pinText && isPinText(*pinText) && access.pin) {
      accepted = co_await state.hasher->checkPassword(access.pin, pin);
    }
    if (accepted) {
      // A PIN changed while this one was hashed was checked against the old one.
      OperatorAccess now = operatorAccessInForce(state);
      // The version is new on every change, so even setting the same PIN again during the check
      // refuses this attempt.
      accepted = now.mode == kModePin && now.version == access.version && now.pin == access.pin;
    }
    if (!accepted) {
      attempt.fail(nowMs());
      throw HttpError(401, "That operator PIN is incorrect.");
    }
  }
  attempt.succeed();
  SessionStart start;
  start.shared = true;
  co_return startSession(state, request, sharedOperator(), start);
}

asio::awaitable<Reply> personalPinLogin(ConsoleState& state, Request& request) {
  if (!isBoothComputer(request) || !pairedWithMembers(state)) {
    throw HttpError(403, "Use your personal PIN on the paired booth computer.");
  }
  json::Object body = co_await readJsonObject(request, kSmallBodyLimit);
  // No co_await may come between this test and the PersonalPinCheck below, or two requests could
  // both find the flag down.
  if (state.throttles.attemptsAgainstLimit(kPersonalPinKey, nowMs()) >= kPersonalPinFailureLimit ||
      state.personalPinCheckRunning) {
    throw HttpError(429, "Wait before trying another personal PIN.");
  }
  PersonalPinCheck running(state);
  ThrottleAttempt attempt(state.throttles, kPersonalPinKey);

  // Both generations are taken before the first hash and compared after the last, so a change of
  // pairing or operator access in between refuses the PIN.
  auto pairingBefore = state.workspace->pairingGeneration();
  auto accessBefore = state.operatorAccessGeneration;
  OperatorAccess access = operatorAccessInForce(state);
  auto church = pairedChurchId(state);
  const json::Value* pin = body.if_contains("pin");
  auto pinText = pin != nullptr ? json::stringOf(*pin) : std::nullopt;

  std::optional<std::string> hash;
  if (pinText && isPinText(*pinText) && church) {
    // The salt is the same for every member of the church, so one hash is enough to find the
    // member by pinHash and no username is needed.
    hash = co_await state.hasher->personalPinHash(std::string(*pinText),
                                                  state.workspace->personalPinSaltText() + *church);
  }
  bool accepted = hash.has_value();
  if (accepted && access.mode == kModePin && access.pin) {
    // The shared operator PIN never signs a member in.
    bool isOperatorPin = co_await state.hasher->checkPassword(access.pin, pin);
    accepted = !isOperatorPin;
  }
  accepted = accepted && pairingBefore == state.workspace->pairingGeneration() &&
             accessBefore == state.operatorAccessGeneration && pairedWithMembers(state);
  // hash is read only when accepted is true, which requires it to be set.
  const json::Value* member = accepted ? findMember(memberList(state), "pinHash", *hash) : nullptr;
  if (member == nullptr) {
    attempt.fail(nowMs());
    throw HttpError(401, "That personal PIN is incorrect.");
  }
  attempt.succeed();
  SessionStart start;
  start.pinHash = hash;
  co_return startSession(state, request, memberUser(*member), start);
}

asio::awaitable<Reply> logout(ConsoleState& state, Request& request) {
  // A request without a session cookie still gets 200 and the cookie that signs it out, so signing
  // out twice does no harm.
  if (auto token = sessionTokenFromCookies(request.cookies())) {
    state.sessions.erase(*token);
  }
  broadcastStateUpdate(state);
  json::Object body;
  body["ok"] = true;
  Headers headers;
  addHeader(headers, "Set-Cookie", signOutCookie(state.secureCookies()));
  co_return jsonReply(200, body, headers);
}

asio::awaitable<Reply> lock(ConsoleState& state, Request& request) {
  SignedIn signedIn = requireUser(state, request, false);
  if (signedIn.user.kind == User::Kind::sharedOperator) {
    throw HttpError(403, "Use an individual account to lock the booth.");
  }
  setBoothLock(state, true);
  state.sessions.liveControlToken.reset();
  // Sessions are marked rather than erased, the caller's own included, so their records remain and
  // the session reply can still offer sign-out.
  for (auto& [token, session] : state.sessions.sessions) {
    session.locked = true;
  }
  json::Object locked;
  locked["locked"] = true;
  if (state.hooks.endStreams) {
    state.hooks.endStreams(locked);
  }
  co_return jsonReply(200, locked);
}

}  // namespace

// Lets a code be typed with any grouping or case: "AB-12 cd" becomes "ab12cd". Kept characters are
// copied as their original bytes, from start to where decodeUtf8 left pos.
std::string normalizeBoothCode(std::string_view typed) {
  std::string kept;
  std::size_t pos = 0;
  while (pos < typed.size()) {
    std::size_t start = pos;
    char32_t codePoint = text::decodeUtf8(typed, pos);
    if (codePoint == U'-' || text::isJsWhiteSpace(codePoint)) {
      continue;
    }
    kept.append(typed.substr(start, pos - start));
  }
  return text::jsToLowerCase(kept);
}

void installSignInRoutes(ApiRouter& router, ConsoleState& state) {
  auto route = [&](std::string_view name, asio::awaitable<Reply> (*handler)(ConsoleState&, Request&)) {
    // Holds state by reference, so state must outlive the router. The handler pointer is copied,
    // because route's parameter is gone once the call returns.
    router.on(name, [&state, handler](Request& request) { return handler(state, request); });
  };
  route("GET /api/session", session);
  route("POST /api/personal-pin-login", personalPinLogin);
  route("POST /api/setup", setup);
  route("POST /api/login", login);
  route("POST /api/operator-login", operatorLogin);
  route("POST /api/logout", logout);
  route("POST /api/lock", lock);
}

}  // namespace pellora::server
