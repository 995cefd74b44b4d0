// What sign-in needs to know about the church workspace pairing. The workspace client fills this in;
// until a booth is paired (or when no client exists) every question has the unpaired answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace pellora::server {

class WorkspaceLink {
 public:
  virtual ~WorkspaceLink() = default;

  // A workspace client exists (the configured workspace address is usable).
  virtual bool hasClient() const = 0;
  // Shown to administrators; while set, operator access falls back to individual accounts.
  virtual std::optional<std::string> pairingError() const = 0;
  // The saved pairing record (an object: origin, key, church, members, operatorAccess, syncedAt,
  // recoveryUsername, recoveryAccount), or nullptr when the booth is not paired.
  virtual const json::Value* pairingRecord() const = 0;
  // The saved record belongs to the configured workspace (a pairing with another one is kept but
  // not used).
  virtual bool pairedWithThisWorkspace() const = 0;
  // Changes whenever the pairing record is replaced, so a check that waited can tell.
  virtual std::uint64_t pairingGeneration() const = 0;
  // The last member-list sync failure, if any.
  virtual std::optional<std::string> lastSyncError() const = 0;
  // A booth registration with the workspace is under way.
  virtual bool registrationInProgress() const = 0;
  // The fixed text the workspace puts before the church's id to salt personal PIN hashes.
  virtual std::string personalPinSaltText() const = 0;
};

// A booth with no workspace client: never paired.
class NoWorkspace : public WorkspaceLink {
 public:
  bool hasClient() const override { return false; }
  std::optional<std::string> pairingError() const override { return std::nullopt; }
  const json::Value* pairingRecord() const override { return nullptr; }
  bool pairedWithThisWorkspace() const override { return false; }
  std::uint64_t pairingGeneration() const override { return 0; }
  std::optional<std::string> lastSyncError() const override { return std::nullopt; }
  bool registrationInProgress() const override { return false; }
  std::string personalPinSaltText() const override { return std::string(); }
};

}  // namespace pellora::server
