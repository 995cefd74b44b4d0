// Cryptography over libgcrypt (the same library on every target). Blocking work (scrypt, hashing large files)
// must not run on the console's event loop; callers move it to a worker and post the result back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::crypto {

using Bytes = std::vector<std::uint8_t>;

// Bytes from the operating system's secure generator; throws std::runtime_error on failure.
Bytes randomBytes(std::size_t count);

// Lower-case hexadecimal of the bytes, and back (throws std::invalid_argument on bad input).
std::string toHex(std::span<const std::uint8_t> bytes);
Bytes fromHex(std::string_view hex);

// SHA-256, in one call or streamed.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text);
  Bytes finish();  // 32 bytes; the object cannot be updated afterwards

 private:
  struct State;
  State* state_;
};
Bytes sha256(std::span<const std::uint8_t> bytes);
std::string sha256Hex(std::string_view text);

// scrypt (RFC 7914). The console's passwords, codes and PINs use N=16384, r=8, p=1, 64 bytes.
struct ScryptParams {
  std::uint64_t n = 16384;
  std::uint64_t r = 8;
  std::uint64_t p = 1;
  std::size_t length = 64;
};
Bytes scrypt(std::string_view secret, std::string_view salt, const ScryptParams& params = {});

// Equality whose time does not depend on where the inputs differ (different lengths are unequal).
bool constantTimeEqual(std::string_view a, std::string_view b);

// Ed25519 with keys kept as Base64 of their DER encodings: SubjectPublicKeyInfo and PKCS #8.
struct Ed25519KeyPair {
  std::string publicKey;   // Base64 of DER SubjectPublicKeyInfo
  std::string privateKey;  // Base64 of DER PKCS #8
};
Ed25519KeyPair generateEd25519();
// The 64-byte signature of the message; throws std::invalid_argument when the key cannot be read.
Bytes signEd25519(std::string_view privateKeyBase64Der, std::span<const std::uint8_t> message);
bool verifyEd25519(std::string_view publicKeyBase64Der, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature);

}  // namespace pellora::crypto
