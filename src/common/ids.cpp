/*
 * Makes identifiers from random bytes printed as hex, and checks the text form of UUIDs. No record
 * of issued values is kept, so uniqueness rests on the random bits alone.
 */
#include "common/ids.hpp"

#include "common/crypto.hpp"

namespace pellora::ids {

std::string newObjectId(std::string_view prefix) {
  std::string id(prefix);
  id += '-';
  id += crypto::toHex(crypto::randomBytes(12));
  return id;
}

std::string newUuid() {
  crypto::Bytes bytes = crypto::randomBytes(16);
  // Keeps the low four random bits: 0xab becomes 0x4b.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  std::string hex = crypto::toHex(bytes);
  return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
         hex.substr(20);
}

// Checks the shape only; the version and variant digits may hold any hex value.
bool isUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

std::string newSessionToken() {
  return crypto::toHex(crypto::randomBytes(32));
}

}  // namespace pellora::ids
