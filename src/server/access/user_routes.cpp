/*
 * Serves the administrator's routes for listing, creating and editing local accounts and for
 * setting operator access. A handler that hashes a password or PIN gives up control while it
 * waits, so it repeats its permission and conflict checks afterwards. It then writes the file and
 * updates memory without another wait, in that order, so a failed write leaves the state in memory
 * unchanged. Changes that end sessions finish with broadcastStateUpdate, which also releases Live
 * control if its holder was among them.
 */
#include "server/access/user_routes.hpp"

#include <algorithm>

#include "common/ids.hpp"
#include "common/state_store.hpp"
#include "server/access/signed_in_user.hpp"
#include "server/http/http_error.hpp"
#include "server/http/request_body.hpp"

namespace pellora::server {

namespace {

constexpr const char* kManageInWorkspace = "Manage paired booth users in the church workspace.";

json::Value textOrNull(std::optional<std::string_view> text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

json::Object operatorAccessView(const ConsoleState& state) {
  OperatorAccess access = operatorAccessInForce(state);
  json::Object view;
  view["mode"] = access.mode;
  view["version"] = textOrNull(access.version);
  return view;
}

json::Array lanAddressList(const ConsoleState& state) {
  json::Array list;
  // The address source is optional; without one the list is empty.
  if (state.lanAddresses) {
    for (const auto& address : state.lanAddresses()) {
      list.push_back(json::String(address));
    }
  }
  return list;
}

asio::awaitable<Reply> listUsers(ConsoleState& state, Request& request) {
  requireUser(state, request, true);
  json::Object body;
  json::Array users;
  // With a member list in force the users come from the pairing record, and the local accounts are
  // not shown.
  if (const json::Array* members = memberList(state)) {
    for (const auto& member : *members) {
      json::Object user = publicUser(memberUser(member));
      user["email"] = textOrNull(json::stringField(member, "email"));
      // The reply says only whether a code or PIN exists; the hashes stay on the server.
      user["hasBoothCode"] = json::stringField(member, "hash").has_value();
      user["hasBoothPin"] = json::stringField(member, "pinHash").has_value();
      users.push_back(std::move(user));
    }
    // Cannot be null here: memberList returns a list only when activePairing has a record.
    const json::Value& record = *activePairing(state);
    const json::Value* church = json::member(record, "church");
    json::Object directory;
    directory["church"] = textOrNull(church != nullptr ? json::stringField(*church, "name") : std::nullopt);
    directory["origin"] = textOrNull(json::stringField(record, "origin"));
    directory["syncedAt"] = textOrNull(json::stringField(record, "syncedAt"));
    directory["error"] = textOrNull(state.workspace->lastSyncError());
    body["users"] = std::move(users);
    body["operatorAccess"] = operatorAccessView(state);
    body["lanAddresses"] = lanAddressList(state);
    body["directory"] = std::move(directory);
  } else {
    for (const auto& account : state.accounts) {
      users.push_back(publicUser(userFromAccount(account)));
    }
    body["users"] = std::move(users);
    body["directory"] = nullptr;
    body["operatorAccess"] = operatorAccessView(state);
    // True when a pairing record exists but memberList could get no list from it, so the page is
    // showing local accounts in the meantime.
    body["pendingSync"] = state.workspace->pairingRecord() != nullptr;
    body["lanAddresses"] = lanAddressList(state);
  }
  co_return jsonReply(200, body);
}

asio::awaitable<Reply> createUser(ConsoleState& state, Request& request) {
  json::Object body = co_await readJsonObject(request, kFormBodyLimit);
  requireUser(state, request, true);
  // Both checks throw and read the live state, so they can run again after hashing. With 99
  // accounts the first call passes; if another request adds the hundredth meanwhile, the second
  // call refuses.
  auto checkRoom = [&] {
    if (pairedWithMembers(state)) {
      throw HttpError(409, kManageInWorkspace);
    }
    if (state.accounts.size() >= kMaxAccounts) {
      throw HttpError(400, "The account limit is 100.");
    }
  };
  checkRoom();
  // Overrides whatever the request sent, so a new account starts enabled.
  body["disabled"] = false;
  AccountDraft draft = draftAccount(body, nullptr);
  auto checkFree = [&] {
    for (const auto& account : state.accounts) {
      if (account.username == draft.account.username) {
        throw HttpError(409, "That username is taken.");
      }
    }
  };
  checkFree();
  draft.account.password = co_await state.hasher->hashPassword(*draft.newPassword);
  // The accounts, and the caller's own standing, may have changed while the password was hashed.
  requireUser(state, request, true);
  checkRoom();
  checkFree();
  // The change is made on a copy, which replaces the live list only after the file has been
  // written.
  std::vector<Account> accounts = state.accounts;
  accounts.push_back(draft.account);
  state::writeState(state.accountsFile(), accountsToJson(accounts));
  state.accounts = std::move(accounts);
  json::Object reply;
  reply["user"] = publicUser(userFromAccount(draft.account));
  co_return jsonReply(201, reply);
}

// The outcome of an edit that has passed the rules but is not stored yet. `before` lets updateUser
// tell which changes have to end sessions.
struct AccountEdit {
  Account before;
  AccountDraft draft;
  std::vector<Account> accounts;  // the list with the edit applied
};

// Applies an edit to the current accounts, checking every rule; `hashed` is the new password's hash
// once it has been computed.
AccountEdit editAccount(const ConsoleState& state, const SignedIn& caller, std::string_view username,
                        const json::Object& body, const std::optional<PasswordHash>& hashed) {
  if (pairedWithMembers(state)) {
    throw HttpError(409, kManageInWorkspace);
  }
  auto existing = std::find_if(state.accounts.begin(), state.accounts.end(),
                               [&](const Account& account) { return account.username == username; });
  if (existing == state.accounts.end()) {
    throw HttpError(404, "User not found.");
  }
  AccountEdit edit{*existing, draftAccount(body, &*existing), state.accounts};
  // The first pass has no hash and serves to refuse a bad edit before the costly hashing starts.
  if (hashed) {
    edit.draft.account.password = *hashed;
  }
  const Account& after = edit.draft.account;
  // The kind is checked too, because a workspace member may have the same username as a local
  // account.
  bool own = caller.user.kind == User::Kind::account && caller.user.username == username;
  if (own && (after.disabled || after.role != kRoleAdmin)) {
    throw HttpError(400, "Keep your own account enabled as an administrator.");
  }
  // The position found in the live list is applied to the copy: the third account has offset 2 in
  // both.
  edit.accounts[static_cast<std::size_t>(existing - state.accounts.begin())] = after;
  // Counted with the edit already applied, so another caller cannot disable or demote the last
  // enabled administrator.
  bool adminLeft = std::any_of(edit.accounts.begin(), edit.accounts.end(), [](const Account& account) {
    return account.role == kRoleAdmin && !account.disabled;
  });
  if (!adminLeft) {
    throw HttpError(400, "At least one admin must remain enabled.");
  }
  return edit;
}

asio::awaitable<Reply> updateUser(ConsoleState& state, Request& request) {
  json::Object body = co_await readJsonObject(request, kFormBodyLimit);
  SignedIn caller = requireUser(state, request, true);
  // The rest of the path is the username; this relies on the route pattern having matched the
  // prefix.
  std::string username(request.path().substr(std::string_view("/api/users/").size()));
  AccountEdit edit = editAccount(state, caller, username, body, std::nullopt);
  if (edit.draft.newPassword) {
    PasswordHash hashed = co_await state.hasher->hashPassword(*edit.draft.newPassword);
    // Judge the edit again against the accounts as they are now.
    caller = requireUser(state, request, true);
    // Starts over from the current list, so an edit made to another account during hashing is kept
    // and not overwritten with an older copy.
    edit = editAccount(state, caller, username, body, hashed);
  }
  state::writeState(state.accountsFile(), accountsToJson(edit.accounts));
  state.accounts = edit.accounts;

  const Account& after = edit.draft.account;
  // A new name or a re-enabled account leaves sessions alone. A new password, a new role or a
  // fresh disabling ends them, including the caller's own after changing their own password.
  if (after.password.hash != edit.before.password.hash || after.role != edit.before.role ||
      (after.disabled && !edit.before.disabled)) {
    // Shared and member sessions are skipped, since a member's session can carry the same username
    // without belonging to this account.
    std::erase_if(state.sessions.sessions, [&](const auto& entry) {
      return !entry.second.shared && !entry.second.memberId && entry.second.username == username;
    });
    broadcastStateUpdate(state);
  }
  json::Object reply;
  reply["user"] = publicUser(userFromAccount(after));
  co_return jsonReply(200, reply);
}

asio::awaitable<Reply> changeOperatorAccess(ConsoleState& state, Request& request) {
  json::Object body = co_await readJsonObject(request, kFormBodyLimit);
  requireUser(state, request, true);
  const json::Value* versionValue = body.if_contains("version");
  // The client sends back the version it last saw. If the page loaded version A and someone else
  // has since stored B, the request is refused instead of undoing that change. A missing or null
  // version matches only while none has been stored.
  auto checkUnchanged = [&] {
    if (state.workspace->pairingRecord() != nullptr || state.workspace->pairingError()) {
      throw HttpError(409, "Manage operator access in the church workspace.");
    }
    bool same = (versionValue == nullptr || versionValue->is_null())
                    ? !state.operatorAccess.version.has_value()
                    : json::stringOf(*versionValue) == state.operatorAccess.version;
    if (!same) {
      throw HttpError(409, "Operator access changed. Reopen the users page and try again.");
    }
  };
  checkUnchanged();
  const json::Value* modeValue = body.if_contains("mode");
  auto mode = modeValue != nullptr ? json::stringOf(*modeValue) : std::nullopt;
  if (!mode || !isOperatorMode(*mode)) {
    throw HttpError(400, "Choose an operator access mode.");
  }
  const json::Value* pinValue = body.if_contains("pin");
  // Missing, null and an empty string all count as no PIN, so a form can leave the field blank to
  // keep the current one.
  bool pinGiven = pinValue != nullptr && !pinValue->is_null() &&
                  !(pinValue->is_string() && pinValue->as_string().empty());

  json::Object reply;
  // Nothing would change, so the version stays and shared sessions survive. Sending a PIN in PIN
  // mode always goes on, even if it is the same PIN.
  if (*mode == state.operatorAccess.mode && (*mode != kModePin || !pinGiven)) {
    reply["mode"] = state.operatorAccess.mode;
    reply["version"] = textOrNull(state.operatorAccess.version);
    co_return jsonReply(200, reply);
  }
  // Starts blank, so leaving PIN mode also discards the stored PIN hash.
  OperatorAccess next;
  next.mode = std::string(*mode);
  if (next.mode == kModePin) {
    auto pin = pinValue != nullptr ? json::stringOf(*pinValue) : std::nullopt;
    if (!pin || !isPinText(*pin)) {
      throw HttpError(400, "Use a PIN of 4–8 digits.");
    }
    next.pin = co_await state.hasher->hashPassword(std::string(*pin));
    requireUser(state, request, true);
    checkUnchanged();
  }
  // The new version is what ends existing shared sessions: resolveSession compares it with the one
  // each session recorded.
  next.version = ids::newUuid();
  state::writeState(state.operatorAccessFile(), operatorAccessToJson(next));
  state.operatorAccess = next;
  ++state.operatorAccessGeneration;
  broadcastStateUpdate(state);
  reply["mode"] = next.mode;
  reply["version"] = *next.version;
  co_return jsonReply(200, reply);
}

}  // namespace

void installUserRoutes(ApiRouter& router, ConsoleState& state) {
  auto route = [&](std::string_view name, asio::awaitable<Reply> (*handler)(ConsoleState&, Request&)) {
    // The handler pointer is copied but the state is held by reference, so the state must outlive
    // the router.
    router.on(name, [&state, handler](Request& request) { return handler(state, request); });
  };
  route("GET /api/users", listUsers);
  route("POST /api/users", createUser);
  route("PATCH /api/users/*", updateUser);
  route("PUT /api/operator-access", changeOperatorAccess);
}

}  // namespace pellora::server
