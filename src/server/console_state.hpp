// Everything the console remembers about who may do what: the booth lock, local accounts, operator
// access, sessions and sign-in throttles. It lives on the event loop thread and is passed to the
// routes that need it; nothing here is shared with another thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "server/accounts.hpp"
#include "server/console_config.hpp"
#include "server/operator_access.hpp"
#include "server/password_hashing.hpp"
#include "server/security.hpp"
#include "server/sessions.hpp"
#include "server/throttles.hpp"
#include "server/workspace_link.hpp"

namespace pellora::server {

// What the parts built on top of sign-in (the event streams) do when sign-in changes something.
struct ConsoleHooks {
  // Sends a state update to every event stream.
  std::function<void()> broadcastUpdate;
  // Ends every event stream with one last event.
  std::function<void(const json::Value& lastEvent)> endStreams;
};

struct ConsoleState {
  ConsoleConfig config;
  ConsoleNames names;
  std::ostream* log = nullptr;

  bool locked = false;
  std::vector<Account> accounts;
  OperatorAccess operatorAccess;  // the local setting
  std::uint64_t operatorAccessGeneration = 0;
  SessionStore sessions;
  SignInThrottles throttles;
  bool personalPinCheckRunning = false;
  // While the booth shuts down for an update, or a new release waits for confirmation.
  bool restartingForUpdate = false;

  std::unique_ptr<WorkspaceLink> workspace = std::make_unique<NoWorkspace>();
  std::unique_ptr<PasswordHasher> hasher;
  ConsoleHooks hooks;
  // The console's LAN addresses as printed at start-up.
  std::function<std::vector<std::string>()> lanAddresses;

  std::filesystem::path accountsFile() const { return config.dataDir / "accounts.json"; }
  std::filesystem::path operatorAccessFile() const { return config.dataDir / "operator-access.json"; }
  std::filesystem::path lockFile() const { return config.dataDir / "console-lock.json"; }

  // Cookies carry Secure when the console is reached through an https origin.
  bool secureCookies() const { return config.publicOrigin && config.publicOrigin->starts_with("https:"); }
};

// Reads console-lock.json, operator-access.json and accounts.json, and makes the administrator from
// PELLORA_ADMIN_PASSWORD when there are no accounts. Throws with the sentence that stops start-up.
void loadSignInState(ConsoleState& state);

}  // namespace pellora::server
