/*
 * Turns the identity file into an Installation. A null result from readStartupFile means there is
 * no identity yet, so one is generated, written and returned; other content is read member by
 * member and its id checked.
 */
#include "server/installation.hpp"

#include <stdexcept>

#include "common/crypto.hpp"
#include "common/ids.hpp"
#include "common/state_store.hpp"
#include "server/show_api/show_record.hpp"

namespace pellora::server {

Installation loadInstallation(const std::filesystem::path& file) {
  const json::Value stored = readStartupFile(file, nullptr);
  if (stored.is_null()) {
    const crypto::Ed25519KeyPair keys = crypto::generateEd25519();
    Installation made{ids::newUuid(), keys.publicKey, keys.privateKey};
    // Written before the return, so an exception from the write stops the load instead of handing
    // out an identity that was not stored.
    state::writeState(
        file, json::Object{{"id", made.id}, {"publicKey", made.publicKey}, {"privateKey", made.privateKey}});
    return made;
  }
  // A value that is not an object, or a member that is missing or not a string, gives an empty
  // string here instead of throwing.
  const auto text = [&stored](std::string_view key) -> std::string {
    const json::Value* value = stored.is_object() ? json::member(stored, key) : nullptr;
    const auto string = value ? json::stringOf(*value) : std::nullopt;
    return string ? std::string(*string) : std::string();
  };
  Installation installation{text("id"), text("publicKey"), text("privateKey")};
  if (!ids::isUuid(installation.id)) {
    throw std::runtime_error(
        "Pellora installation identifier is invalid. Contact support to recover this booth.");
  }
  return installation;
}

}  // namespace pellora::server
