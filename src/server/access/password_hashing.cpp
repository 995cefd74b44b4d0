/*
 * Hashes secrets with scrypt, either directly on the calling thread or through PasswordHasher. Its
 * coroutines pack copies of their inputs into a job and hand it to offload, which computes on the
 * pool and resumes the caller on its own executor.
 */
#include "server/access/password_hashing.hpp"

#include "common/crypto.hpp"
#include "common/text.hpp"

namespace pellora::server {

std::string scryptHex(std::string_view secret, std::string_view salt) {
  return crypto::toHex(crypto::scrypt(secret, salt));
}

PasswordHash hashPasswordNow(std::string_view secret) {
  PasswordHash result;
  result.salt = crypto::toHex(crypto::randomBytes(16));
  // scrypt gets the 32-character hex text of the salt, not the 16 raw bytes. A later check must
  // pass the stored salt string unchanged to arrive at the same hash.
  result.hash = scryptHex(secret, result.salt);
  return result;
}

PasswordHasher::PasswordHasher(std::size_t threads)
    : pool_(threads), dummySalt_(crypto::toHex(crypto::randomBytes(16))) {}

PasswordHasher::~PasswordHasher() {
  stop();
}

void PasswordHasher::stop() {
  // Queued jobs still finish: each one is a request waiting on the loop for its answer.
  pool_.join();
}

asio::awaitable<PasswordHash> PasswordHasher::hashPassword(std::string secret) {
  std::function<PasswordHash()> work = [secret = std::move(secret)] { return hashPasswordNow(secret); };
  co_return co_await offload(std::move(work));
}

asio::awaitable<bool> PasswordHasher::checkPassword(std::optional<PasswordHash> record,
                                                    const json::Value* entered) {
  auto text = entered != nullptr ? json::stringOf(*entered) : std::nullopt;
  if (!text || text::utf16Length(*text) > kMaxSecretLength) {
    co_return false;
  }
  std::string salt = record ? record->salt : dummySalt_;
  std::string expected = record ? record->hash : std::string();
  // The job owns copies of all it needs, so the entered pointer is not used once the coroutine
  // suspends.
  std::function<bool()> work = [secret = std::string(*text), salt = std::move(salt),
                                expected = std::move(expected)] {
    std::string computed = scryptHex(secret, salt);
    // Without a record expected is empty, so the hash is computed and then refused.
    return !expected.empty() && crypto::constantTimeEqual(computed, expected);
  };
  co_return co_await offload(std::move(work));
}

asio::awaitable<std::string> PasswordHasher::personalPinHash(std::string pin, std::string saltText) {
  std::function<std::string()> work = [pin = std::move(pin), salt = std::move(saltText)] {
    return scryptHex(pin, salt);
  };
  co_return co_await offload(std::move(work));
}

}  // namespace pellora::server
