// Everything the console holds for its whole life: who may do what (the booth lock, local accounts,
// operator access, sessions and sign-in throttles), the saved show record, the playback engine, the
// output manager and the event streams. It lives on the event loop thread and is passed to the routes
// that need it; only the engine is shared with the output threads, through its own lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "output/output_manager.hpp"
#include "playback/shared_engine.hpp"
#include "server/access/accounts.hpp"
#include "server/access/operator_access.hpp"
#include "server/access/password_hashing.hpp"
#include "server/access/sessions.hpp"
#include "server/access/throttles.hpp"
#include "server/access/workspace_link.hpp"
#include "server/console_config.hpp"
#include "server/http/security.hpp"

namespace pellora::server {

// What the parts built on top of sign-in (the event streams) do when sign-in changes something.
struct ConsoleHooks {
  // Sends a state update to every event stream.
  std::function<void()> broadcastUpdate;
  // Ends every event stream with one last event.
  std::function<void(const json::Value& lastEvent)> endStreams;
};

class EventStreams;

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

  // The show record (show.json): `revision`, `show` and the optional members kept beside them.
  json::Object showRecord;
  // While true the engine still plays the show that a workspace publication replaced.
  bool heldLook = false;
  std::optional<std::string> livePublicationError;
  std::optional<std::string> triggerKeyDigest;
  std::unique_ptr<playback::SharedEngine> engine;
  std::unique_ptr<output::OutputManager> output;
  EventStreams* streams = nullptr;
  // Refuses arming and ends the periodic tasks once the console shuts down.
  bool closing = false;

  std::unique_ptr<WorkspaceLink> workspace = std::make_unique<NoWorkspace>();
  std::unique_ptr<PasswordHasher> hasher;
  ConsoleHooks hooks;
  // The console's LAN addresses as printed at start-up.
  std::function<std::vector<std::string>()> lanAddresses;

  std::filesystem::path accountsFile() const { return config.dataDir / "accounts.json"; }
  std::filesystem::path operatorAccessFile() const { return config.dataDir / "operator-access.json"; }
  std::filesystem::path lockFile() const { return config.dataDir / "console-lock.json"; }
  std::filesystem::path showFile() const { return config.dataDir / "show.json"; }
  std::filesystem::path previousShowFile() const { return config.dataDir / "previous-show.pellora.json"; }
  std::filesystem::path installationFile() const { return config.dataDir / "installation.json"; }

  std::int64_t revision() const;
  const json::Value& savedShow() const;

  // Cookies carry Secure when the console is reached through an https origin.
  bool secureCookies() const { return config.publicOrigin && config.publicOrigin->starts_with("https:"); }
};

// Reads console-lock.json, operator-access.json and accounts.json, and makes the administrator from
// PELLORA_ADMIN_PASSWORD when there are no accounts. Throws with the sentence that stops start-up.
void loadSignInState(ConsoleState& state);

}  // namespace pellora::server
