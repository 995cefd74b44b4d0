// Text measured and trimmed the way JavaScript does it: lengths in UTF-16 code units and trim()'s set
// of white space. Input is UTF-8 (WTF-8 for lone surrogates).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellora::text {

// String.prototype.length of the text.
std::size_t utf16Length(std::string_view utf8);

// String.prototype.trim(): removes JavaScript white space and line terminators at both ends.
std::string_view jsTrim(std::string_view utf8);

// True for a code point in JavaScript's WhiteSpace or LineTerminator sets.
bool isJsWhiteSpace(char32_t codePoint);

// Decodes one code point at `pos` and advances it. Invalid bytes decode as U+FFFD, one maximal
// subpart at a time (as the WHATWG decoder does). An encoded surrogate (WTF-8) decodes as itself, or,
// with `strictUtf8`, as invalid bytes: text from outside is strict UTF-8.
char32_t decodeUtf8(std::string_view utf8, std::size_t& pos, bool strictUtf8 = false);

// Appends the UTF-8 (WTF-8 for surrogates) form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

// '0' to '9', and nothing else.
constexpr bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// The text without any of `characters` at either end: for formats whose white space is a few ASCII
// characters, unlike jsTrim's.
std::string_view trimmedOf(std::string_view text, std::string_view characters);

// ASCII lower-casing, for rules that compare names without regard to ASCII case.
std::string asciiLower(std::string_view text);

}  // namespace pellora::text
