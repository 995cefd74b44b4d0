// The installation identity: a random id and an Ed25519 key pair made at the first start and kept.
#pragma once

#include <filesystem>
#include <string>

namespace pellora::server {

struct Installation {
  std::string id;
  std::string publicKey;   // Base64 of DER SubjectPublicKeyInfo
  std::string privateKey;  // Base64 of DER PKCS #8
};

// Reads the identity file, making and writing a new identity when there is none. Throws with the
// sentence that stops start-up for a damaged file or an id that is not a UUID.
Installation loadInstallation(const std::filesystem::path& file);

}  // namespace pellora::server
