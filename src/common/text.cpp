/*
 * Converts between UTF-8 and code points, and builds JavaScript-style length and trimming on that
 * decoder. utf16Length and jsTrim walk the text through decodeUtf8 in its lenient mode, so encoded
 * surrogates keep their own value. trimmedOf and asciiLower work on single bytes and decode
 * nothing.
 */
#include "common/text.hpp"

namespace pellora::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

// The caller must pass pos below s.size(). Each call moves pos by at least one byte, even on
// invalid input, so loops over it end.
char32_t decodeUtf8(std::string_view s, std::size_t& pos, bool strictUtf8) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t need = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;                 // no overlong forms
    if (lead == 0xED && strictUtf8) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    // After 0xF0 a smaller second byte would be an overlong form; after 0xF4 a larger one would
    // pass U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++pos;
    return kReplacement;
  }
  std::size_t i = pos + 1;
  for (std::size_t k = 0; k < need; ++k, ++i) {
    if (i >= s.size()) {
      pos = i;
      return kReplacement;
    }
    const auto byte = static_cast<unsigned char>(s[i]);
    const bool ok = k == 0 ? (byte >= low && byte <= high) : isContinuation(byte);
    if (!ok) {
      // The maximal valid prefix becomes one replacement character; the offending byte starts anew.
      pos = i;
      return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (byte & 0x3F);
  }
  pos = i;
  return cp;
}

// The value is not checked: surrogates take the three-byte branch, and the caller keeps cp at or
// below 0x10FFFF.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t utf16Length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    // Code points from U+10000 up need a surrogate pair in UTF-16; each U+FFFD from invalid bytes
    // counts as one unit.
    units += decodeUtf8(s, pos) >= 0x10000 ? 2 : 1;
  }
  return units;
}

bool isJsWhiteSpace(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view jsTrim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!isJsWhiteSpace(decodeUtf8(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last code point: at most three continuation bytes.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && isContinuation(static_cast<unsigned char>(s[start]))) --start;
    std::size_t pos = start;
    const char32_t cp = decodeUtf8(s, pos);
    // The decode must end exactly at end. In "a", a space and a stray 0x80, it stops after the
    // space, one byte short, so the tail is kept.
    if (pos != end || !isJsWhiteSpace(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string_view trimmedOf(std::string_view text, std::string_view characters) {
  const std::size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  // A character outside the set was found above, so find_last_not_of cannot return npos here.
  return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte UTF-8 characters are all 0x80 or higher, so they pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace pellora::text
