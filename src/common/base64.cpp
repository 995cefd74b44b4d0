/*
 * Converts bytes to Base64 text and back for two alphabets that differ only in their last two
 * characters. Both encoders go through encodeWith, which takes the alphabet and whether to pad.
 * Both decoders go through decodeUnpadded, which takes a reverse table built from the same
 * alphabet at compile time. Padding is stripped before that step, so any '=' reaching the shared
 * decoder is refused like any other foreign character.
 */
#include "common/base64.hpp"

#include <array>

namespace pellora::base64 {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using ReverseTable = std::array<std::int8_t, 256>;

constexpr ReverseTable reverseOf(const char (&alphabet)[65]) {
  ReverseTable table{};
  // Zero is a real value (the letter A), so characters outside the alphabet need -1.
  for (auto& entry : table) entry = -1;
  // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr ReverseTable kStandardReverse = reverseOf(kStandard);
constexpr ReverseTable kUrlReverse = reverseOf(kUrl);

std::string encodeWith(std::span<const std::uint8_t> bytes, const char* alphabet, bool pad) {
  std::string text;
  // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters, enough with or
  // without padding.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    text.push_back(alphabet[group >> 18 & 63]);
    text.push_back(alphabet[group >> 12 & 63]);
    text.push_back(alphabet[group >> 6 & 63]);
    text.push_back(alphabet[group & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The missing bytes count as zero bits: 0xff gives the values 63 and 48, so "/w==" in the
    // standard alphabet.
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    text.push_back(alphabet[group >> 18 & 63]);
    text.push_back(alphabet[group >> 12 & 63]);
    if (pad) text.append("==");
  } else if (rest == 2) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8;
    text.push_back(alphabet[group >> 18 & 63]);
    text.push_back(alphabet[group >> 12 & 63]);
    text.push_back(alphabet[group >> 6 & 63]);
    if (pad) text.push_back('=');
  }
  return text;
}

// Decodes unpadded text. A final group of one character, or leftover bits that are not zero, cannot
// come from an encoder, so such text is refused: every accepted text has exactly one encoding.
std::optional<std::vector<std::uint8_t>> decodeUnpadded(std::string_view text, const ReverseTable& table) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value = table[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
      bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
      bytes.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  if (count == 2) {
    // Two characters carry 12 bits, 8 of them data: "/w" gives 4080, whose low four bits are zero,
    // and 4080 >> 4 is 255. "/x" would leave a 1 there.
    if ((bits & 0x0f) != 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(bits >> 4));
  } else if (count == 3) {
    if ((bits & 0x03) != 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(bits >> 10));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 2));
  }
  return bytes;
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  return encodeWith(bytes, kStandard, true);
}

std::string encodeUrl(std::span<const std::uint8_t> bytes) {
  return encodeWith(bytes, kUrl, false);
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
  // Padding is mandatory here, so "/w" is refused. Empty text passes and decodes to an empty
  // vector, not nullopt.
  if (text.size() % 4 != 0) return std::nullopt;
  // Padding only fills the last group: "xx==" or "xxx=".
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  return decodeUnpadded(text.substr(0, text.size() - padding), kStandardReverse);
}

std::optional<std::vector<std::uint8_t>> decodeUrl(std::string_view text) {
  return decodeUnpadded(text, kUrlReverse);
}

}  // namespace pellora::base64
