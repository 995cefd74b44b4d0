/*
 * Restores the sign-in part of ConsoleState from the state folder and reads values out of the show
 * record, with a fallback for each missing member. The config must be filled in first, because the
 * file paths and the first administrator come from it.
 */
#include "server/console_state.hpp"

#include "common/state_store.hpp"

namespace pellora::server {

void loadSignInState(ConsoleState& state) {
  json::Value lock = state::readState(state.lockFile(), json::Value(false));
  state.locked = lock.is_bool() && lock.as_bool();

  json::Object defaultAccess;
  defaultAccess["mode"] = kModeUsers;
  state.operatorAccess = operatorAccessFromJson(state::readState(state.operatorAccessFile(), defaultAccess));

  state.accounts = accountsFromJson(state::readState(state.accountsFile(), json::Array()));
  // Once an account is on file the configured password has no effect, so changing it later leaves
  // that account as it was.
  if (state.accounts.empty() && state.config.adminPassword) {
    json::Object input;
    input["username"] = state.config.adminUsername;
    input["name"] = "Administrator";
    input["role"] = kRoleAdmin;
    input["password"] = *state.config.adminPassword;
    AccountDraft draft = draftAccount(input, nullptr);
    draft.account.password = hashPasswordNow(*draft.newPassword);
    // Written before memory is updated, so a write that throws leaves no account that exists in
    // memory alone.
    state::writeState(state.accountsFile(), accountsToJson({draft.account}));
    state.accounts = {draft.account};
  }
}

}  // namespace pellora::server

namespace pellora::server {

std::int64_t ConsoleState::revision() const {
  const json::Value* revision = showRecord.if_contains("revision");
  return revision && json::isNumber(*revision) ? static_cast<std::int64_t>(json::toNumber(*revision)) : 1;
}

const json::Value& ConsoleState::savedShow() const {
  // Static, so the returned reference stays valid when the record has no show.
  static const json::Value none;
  const json::Value* show = showRecord.if_contains("show");
  return show ? *show : none;
}

}  // namespace pellora::server
