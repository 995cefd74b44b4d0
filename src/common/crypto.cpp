#include "common/crypto.hpp"

#include <gcrypt.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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

// DER of an Ed25519 key is a fixed prefix followed by the 32 raw key bytes (RFC 8410): the
// PKCS #8 private key holds the seed, the SubjectPublicKeyInfo the encoded point.
constexpr std::array<std::uint8_t, 16> kPrivateKeyDerPrefix = {
    0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
constexpr std::array<std::uint8_t, 12> kPublicKeyDerPrefix = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                                              0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
constexpr std::size_t kEd25519KeySize = 32;

// libgcrypt must be initialised once before its first use, from whichever thread comes first. The
// console keeps no long-lived secrets in libgcrypt, so its locked secure-memory pool (which needs
// privileges a booth computer's user may lack) is turned off.
void ensureInitialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The Windows entropy gatherer notes at info level that disk statistics are off, in every
    // process, into the booth log; only warnings and errors are worth a line there.
    gcry_set_log_handler(
        [](void*, int level, const char* format, va_list arguments) {
          if (level < GCRY_LOG_WARN || level > GCRY_LOG_BUG) return;
          std::vfprintf(stderr, format, arguments);
        },
        nullptr);
    if (!gcry_check_version(GCRYPT_VERSION)) throw std::runtime_error("The cryptography library is too old.");
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

// scrypt takes its 16 MiB in one allocation. glibc raises its mmap threshold to the size of any
// mapped block freed, so from the second hash on these blocks came from the heap and stayed there, a
// burst of sign-ins on several threads leaving tens of megabytes resident. A fixed threshold keeps
// every large block mapped, and returned to the system when it is freed.
void keepLargeBlocksMapped() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1024 * 1024); });
#endif
}

struct SexpDeleter {
  void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<std::remove_pointer_t<gcry_sexp_t>, SexpDeleter>;

struct MdDeleter {
  void operator()(gcry_md_hd_t handle) const { gcry_md_close(handle); }
};

// Seeds and other key bytes are wiped when they go out of scope.
struct KeyBytes {
  std::array<std::uint8_t, kEd25519KeySize> bytes{};
  ~KeyBytes() { wipe(bytes.data(), bytes.size()); }
  static void wipe(void* data, std::size_t size) {
    volatile auto* p = static_cast<volatile std::uint8_t*>(data);
    while (size--) *p++ = 0;
  }
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The raw key when the text is Base64 of exactly the prefix and 32 bytes; anything else (another
// algorithm, trailing bytes, a different encoding) is not a key the console reads.
template <std::size_t N>
bool readDerKey(std::string_view base64Der, const std::array<std::uint8_t, N>& prefix, KeyBytes& key) {
  auto der = base64::decode(base64Der);
  if (!der) return false;
  bool ok = der->size() == N + kEd25519KeySize && std::equal(prefix.begin(), prefix.end(), der->begin());
  if (ok) std::copy(der->begin() + N, der->end(), key.bytes.begin());
  KeyBytes::wipe(der->data(), der->size());
  return ok;
}

template <std::size_t N>
std::string derBase64(const std::array<std::uint8_t, N>& prefix, const KeyBytes& key) {
  Bytes der(prefix.begin(), prefix.end());
  der.insert(der.end(), key.bytes.begin(), key.bytes.end());
  std::string text = base64::encode(der);
  KeyBytes::wipe(der.data(), der.size());
  return text;
}

Sexp buildSexp(const char* format, auto... arguments) {
  gcry_sexp_t sexp = nullptr;
  if (gcry_sexp_build(&sexp, nullptr, format, arguments...) != 0) {
    throw std::runtime_error("Could not build a cryptographic expression.");
  }
  return Sexp(sexp);
}

Sexp messageSexp(std::span<const std::uint8_t> message) {
  return buildSexp("(data (flags eddsa) (hash-algo sha512) (value %b))", static_cast<int>(message.size()),
                   message.data());
}

// The bytes of the token's value, left-padded to the fixed size (numbers may lose leading zeros).
bool tokenBytes(gcry_sexp_t list, const char* token, std::uint8_t* out, std::size_t size) {
  Sexp found(gcry_sexp_find_token(list, token, 0));
  if (!found) return false;
  std::size_t length = 0;
  const char* data = gcry_sexp_nth_data(found.get(), 1, &length);
  if (!data) return false;
  // An encoded point may carry the 0x40 "compressed native" marker ahead of its 32 bytes.
  if (length == size + 1 && static_cast<std::uint8_t>(data[0]) == 0x40) {
    ++data;
    --length;
  }
  if (length > size) return false;
  std::memset(out, 0, size - length);
  std::memcpy(out + (size - length), data, length);
  return true;
}

}  // namespace

Bytes randomBytes(std::size_t count) {
  ensureInitialised();
  Bytes bytes(count);
  if (count > 0) gcry_randomize(bytes.data(), count, GCRY_STRONG_RANDOM);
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
  std::unique_ptr<gcry_md_handle, MdDeleter> md;
  bool finished = false;
};

Sha256::Sha256() : state_(new State) {
  ensureInitialised();
  gcry_md_hd_t handle = nullptr;
  if (gcry_md_open(&handle, GCRY_MD_SHA256, 0) != 0) {
    delete state_;
    throw std::runtime_error("Could not start a SHA-256 digest.");
  }
  state_->md.reset(handle);
}

Sha256::~Sha256() {
  delete state_;
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  if (state_->finished) throw std::logic_error("SHA-256 digest updated after it was finished.");
  if (bytes.empty()) return;
  gcry_md_write(state_->md.get(), bytes.data(), bytes.size());
}

void Sha256::update(std::string_view text) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Bytes Sha256::finish() {
  if (state_->finished) throw std::logic_error("SHA-256 digest finished twice.");
  state_->finished = true;
  const unsigned char* digest = gcry_md_read(state_->md.get(), GCRY_MD_SHA256);
  if (!digest) throw std::runtime_error("SHA-256 digest failed.");
  return Bytes(digest, digest + 32);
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
  // scrypt needs 128·r·(N + p + 2) bytes and r·p below 2^30; check here so the refusal says why.
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  if (r > kMax / 128 || p > kMax - n - 2 || (n + p + 2) > kMax / (128 * r) ||
      128 * r * (n + p + 2) > kScryptMaxMemory || p > ((1ull << 30) - 1) / r) {
    throw std::invalid_argument("scrypt parameters are out of range.");
  }
  // libgcrypt offers the block size 8 (the one every stored hash uses) and, under its own algorithm
  // number 41, the block size 1 of the published test vectors.
  constexpr int kScryptBlockSize1 = 41;
  int algorithm = r == 8 ? GCRY_KDF_SCRYPT : r == 1 ? kScryptBlockSize1 : 0;
  if (algorithm == 0) throw std::invalid_argument("scrypt block size must be 8 (or 1).");
  ensureInitialised();
  keepLargeBlocksMapped();
  Bytes key(length);
  // An empty secret still needs a valid pointer.
  const char* secretData = secret.empty() ? "" : secret.data();
  const char* saltData = salt.empty() ? "" : salt.data();
  if (gcry_kdf_derive(secretData, secret.size(), algorithm, static_cast<int>(n), saltData, salt.size(),
                      static_cast<unsigned long>(p), key.size(), key.data()) != 0) {
    throw std::runtime_error("scrypt failed.");
  }
  return key;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile std::uint8_t difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference = difference | static_cast<std::uint8_t>(a[i] ^ b[i]);
  }
  return difference == 0;
}

Ed25519KeyPair generateEd25519() {
  ensureInitialised();
  Sexp request = buildSexp("(genkey (ecc (curve Ed25519) (flags eddsa)))");
  gcry_sexp_t generated = nullptr;
  if (gcry_pk_genkey(&generated, request.get()) != 0) {
    throw std::runtime_error("Could not generate an Ed25519 key pair.");
  }
  Sexp pair(generated);
  Sexp secretKey(gcry_sexp_find_token(pair.get(), "private-key", 0));
  KeyBytes seed, point;
  if (!secretKey || !tokenBytes(secretKey.get(), "d", seed.bytes.data(), seed.bytes.size()) ||
      !tokenBytes(secretKey.get(), "q", point.bytes.data(), point.bytes.size())) {
    throw std::runtime_error("Could not encode the key.");
  }
  return Ed25519KeyPair{
      .publicKey = derBase64(kPublicKeyDerPrefix, point),
      .privateKey = derBase64(kPrivateKeyDerPrefix, seed),
  };
}

Bytes signEd25519(std::string_view privateKeyBase64Der, std::span<const std::uint8_t> message) {
  KeyBytes seed;
  if (!readDerKey(privateKeyBase64Der, kPrivateKeyDerPrefix, seed)) {
    throw std::invalid_argument("The Ed25519 private key could not be read.");
  }
  ensureInitialised();
  Sexp key = buildSexp("(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))",
                       static_cast<int>(kEd25519KeySize), seed.bytes.data());
  Sexp data = messageSexp(message);
  gcry_sexp_t signed_ = nullptr;
  if (gcry_pk_sign(&signed_, data.get(), key.get()) != 0) throw std::runtime_error("Ed25519 signing failed.");
  Sexp result(signed_);
  Bytes signature(64);
  if (!tokenBytes(result.get(), "r", signature.data(), 32) ||
      !tokenBytes(result.get(), "s", signature.data() + 32, 32)) {
    throw std::runtime_error("Ed25519 signing failed.");
  }
  return signature;
}

bool verifyEd25519(std::string_view publicKeyBase64Der, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature) {
  // An unreadable key verifies nothing; a check never throws on what a peer sent.
  KeyBytes point;
  if (!readDerKey(publicKeyBase64Der, kPublicKeyDerPrefix, point) || signature.size() != 64) return false;
  ensureInitialised();
  Sexp key = buildSexp("(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                       static_cast<int>(kEd25519KeySize), point.bytes.data());
  Sexp signatureSexp =
      buildSexp("(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32, signature.data() + 32);
  Sexp data = messageSexp(message);
  return gcry_pk_verify(signatureSexp.get(), data.get(), key.get()) == 0;
}

}  // namespace pellora::crypto
