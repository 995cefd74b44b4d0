#include "common/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "common/base64.hpp"

namespace pellora::crypto {
namespace {

// The console's own parameters need 16 MiB; the largest published test vector that fits also runs.
// Anything that would need more is refused rather than allowed to exhaust the booth computer.
constexpr std::uint64_t kScryptMaxMemory = 256ull * 1024 * 1024;

// OpenSSL takes scrypt's 16 MiB in one allocation. glibc raises its mmap threshold to the size of any
// mapped block freed, so from the second hash on these blocks came from the heap and stayed there, a
// burst of sign-ins on several threads leaving tens of megabytes resident. A fixed threshold keeps
// every large block mapped, and returned to the system when it is freed.
void keepLargeBlocksMapped() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1024 * 1024); });
#endif
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxDeleter {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct Pkcs8Deleter {
  void operator()(PKCS8_PRIV_KEY_INFO* info) const { PKCS8_PRIV_KEY_INFO_free(info); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;
using Pkcs8 = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Pkcs8Deleter>;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// i2d_* functions report the size first and then write; both calls must agree.
template <typename T, typename Encode>
std::string derBase64(T* object, Encode encode) {
  int size = encode(object, nullptr);
  if (size <= 0) throw std::runtime_error("Could not encode the key.");
  Bytes der(static_cast<std::size_t>(size));
  unsigned char* out = der.data();
  if (encode(object, &out) != size) throw std::runtime_error("Could not encode the key.");
  return base64::encode(der);
}

Pkey readPrivateKey(std::string_view privateKeyBase64Der) {
  auto der = base64::decode(privateKeyBase64Der);
  if (!der || der->empty() || der->size() > static_cast<std::size_t>(LONG_MAX)) return nullptr;
  const unsigned char* in = der->data();
  Pkcs8 info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &in, static_cast<long>(der->size())));
  // Trailing bytes mean the text is not one key; refuse it rather than ignore part of it.
  if (!info || in != der->data() + der->size()) return nullptr;
  Pkey key(EVP_PKCS82PKEY(info.get()));
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

Pkey readPublicKey(std::string_view publicKeyBase64Der) {
  auto der = base64::decode(publicKeyBase64Der);
  if (!der || der->empty() || der->size() > static_cast<std::size_t>(LONG_MAX)) return nullptr;
  const unsigned char* in = der->data();
  Pkey key(d2i_PUBKEY(nullptr, &in, static_cast<long>(der->size())));
  if (!key || in != der->data() + der->size()) return nullptr;
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

}  // namespace

Bytes randomBytes(std::size_t count) {
  Bytes bytes(count);
  std::size_t done = 0;
  while (done < count) {
    int chunk = static_cast<int>(std::min<std::size_t>(count - done, INT_MAX));
    if (RAND_bytes(bytes.data() + done, chunk) != 1) {
      throw std::runtime_error("The secure random generator failed.");
    }
    done += static_cast<std::size_t>(chunk);
  }
  return bytes;
}

std::string toHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}

Bytes fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("Hexadecimal text must have an even length.");
  Bytes bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int high = hexDigit(hex[i]);
    int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) throw std::invalid_argument("Hexadecimal text holds a non-hex character.");
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

struct Sha256::State {
  MdCtx ctx;
  bool finished = false;
};

Sha256::Sha256() : state_(new State) {
  state_->ctx.reset(EVP_MD_CTX_new());
  if (!state_->ctx || EVP_DigestInit_ex(state_->ctx.get(), EVP_sha256(), nullptr) != 1) {
    delete state_;
    throw std::runtime_error("Could not start a SHA-256 digest.");
  }
}

Sha256::~Sha256() {
  delete state_;
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  if (state_->finished) throw std::logic_error("SHA-256 digest updated after it was finished.");
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("SHA-256 digest update failed.");
  }
}

void Sha256::update(std::string_view text) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Bytes Sha256::finish() {
  if (state_->finished) throw std::logic_error("SHA-256 digest finished twice.");
  state_->finished = true;
  Bytes digest(32);
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->ctx.get(), digest.data(), &length) != 1 || length != digest.size()) {
    throw std::runtime_error("SHA-256 digest failed.");
  }
  return digest;
}

Bytes sha256(std::span<const std::uint8_t> bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.finish();
}

std::string sha256Hex(std::string_view text) {
  Sha256 digest;
  digest.update(text);
  return toHex(digest.finish());
}

Bytes scrypt(std::string_view secret, std::string_view salt, const ScryptParams& params) {
  const auto& [n, r, p, length] = params;
  if (n < 2 || (n & (n - 1)) != 0) throw std::invalid_argument("scrypt cost must be a power of two.");
  if (r == 0 || p == 0 || length == 0) throw std::invalid_argument("scrypt parameters must be positive.");
  // OpenSSL needs 128·r·(N + p + 2) bytes and r·p below 2^30; check here so the refusal says why.
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  if (r > kMax / 128 || p > kMax - n - 2 || (n + p + 2) > kMax / (128 * r) ||
      128 * r * (n + p + 2) > kScryptMaxMemory || p > ((1ull << 30) - 1) / r) {
    throw std::invalid_argument("scrypt parameters are out of range.");
  }
  keepLargeBlocksMapped();
  Bytes key(length);
  if (EVP_PBE_scrypt(secret.data(), secret.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                     salt.size(), n, r, p, kScryptMaxMemory, key.data(), key.size()) != 1) {
    throw std::runtime_error("scrypt failed.");
  }
  return key;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Ed25519KeyPair generateEd25519() {
  PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
    throw std::runtime_error("Could not generate an Ed25519 key pair.");
  }
  Pkey key(raw);
  Pkcs8 info(EVP_PKEY2PKCS8(key.get()));
  if (!info) throw std::runtime_error("Could not encode the key.");
  return Ed25519KeyPair{
      .publicKey = derBase64(key.get(), [](EVP_PKEY* k, unsigned char** out) { return i2d_PUBKEY(k, out); }),
      .privateKey = derBase64(
          info.get(),
          [](PKCS8_PRIV_KEY_INFO* i, unsigned char** out) { return i2d_PKCS8_PRIV_KEY_INFO(i, out); }),
  };
}

Bytes signEd25519(std::string_view privateKeyBase64Der, std::span<const std::uint8_t> message) {
  Pkey key = readPrivateKey(privateKeyBase64Der);
  if (!key) throw std::invalid_argument("The Ed25519 private key could not be read.");
  MdCtx ctx(EVP_MD_CTX_new());
  // Ed25519 hashes internally, so it takes no digest and must be signed in one call.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    throw std::runtime_error("Could not start an Ed25519 signature.");
  }
  Bytes signature(64);
  std::size_t length = signature.size();
  if (EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
      length != signature.size()) {
    throw std::runtime_error("Ed25519 signing failed.");
  }
  return signature;
}

bool verifyEd25519(std::string_view publicKeyBase64Der, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature) {
  // An unreadable key verifies nothing; a check never throws on what a peer sent.
  Pkey key = readPublicKey(publicKeyBase64Der);
  if (!key || signature.size() != 64) return false;
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    throw std::runtime_error("Could not start an Ed25519 verification.");
  }
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace pellora::crypto
