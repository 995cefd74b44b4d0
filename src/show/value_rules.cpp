/*
 * Small yes-or-no rules for single JSON values and strings, plus the helpers that word and throw a
 * failure. The rules return false for a wrong type as well as for wrong content, so callers can
 * pass unchecked values and decide themselves when to call fail. Text patterns are matched by
 * hand, byte by byte, on ASCII ranges, so any byte of a non-ASCII character fails them.
 */
#include "show/value_rules.hpp"

#include "common/errors.hpp"
#include "common/text.hpp"

namespace pellora::show {

namespace {

bool isLowerAlnum(char c) {
  return (c >= 'a' && c <= 'z') || text::isAsciiDigit(c);
}
bool isHexDigit(char c) {
  return text::isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char asciiLowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `text` is folded to lower case, so `prefix` must be given in lower case: "COM3" starts with
// "com", but nothing starts with "COM".
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (asciiLowerChar(text[i]) != prefix[i]) return false;
  }
  return true;
}

// One run of digits with no leading zero, at most maxDigits long; returns the count consumed or 0.
std::size_t decimalPart(std::string_view text, std::size_t pos, std::size_t maxDigits, int& value) {
  std::size_t n = 0;
  value = 0;
  while (pos + n < text.size() && text::isAsciiDigit(text[pos + n])) {
    // One digit too many refuses the whole run instead of stopping early: "1234" with maxDigits 3
    // gives 0. It also keeps `value` small enough for an int.
    if (n == maxDigits) return 0;
    value = value * 10 + (text[pos + n] - '0');
    ++n;
  }
  // "0" passes with a count of 1, while "01" is refused.
  if (n == 0 || (n > 1 && text[pos] == '0')) return 0;
  return n;
}

}  // namespace

void fail(const std::string& sentence) {
  throw UserError(sentence);
}

std::string duplicateMessage(std::string_view noun) {
  std::string message = "Duplicate ";
  message += noun;
  message += '.';
  return message;
}

bool isObject(const json::Value& value) {
  return value.is_object();
}

bool isText(const json::Value& value, std::size_t maxLength) {
  const auto text = json::stringOf(value);
  if (!text) return false;
  // Cheap bound first: UTF-16 length never exceeds the UTF-8 byte count.
  if (text->size() > maxLength && text::utf16Length(*text) > maxLength) return false;
  // Trimming serves only the blank test. Text with spaces around it is accepted, and those spaces
  // count toward the length.
  return !text::jsTrim(*text).empty();
}

bool isList(const json::Value& value, std::size_t maxLength, std::size_t minLength) {
  if (!value.is_array()) return false;
  const auto size = value.get_array().size();
  return size >= minLength && size <= maxLength;
}

bool matchesKeyPattern(std::string_view text) {
  if (text.empty() || text.size() > 64 || !isLowerAlnum(text[0])) return false;
  for (char c : text.substr(1)) {
    if (!isLowerAlnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

bool isKeyText(std::string_view text) {
  // "__proto__" cannot match the pattern; the other two can.
  return matchesKeyPattern(text) && text != "constructor" && text != "prototype";
}

bool isKey(const json::Value& value) {
  const auto text = json::stringOf(value);
  return text && isKeyText(*text);
}

bool isOnOffLevel(const json::Value& value) {
  if (!json::isNumber(value)) return false;
  const double number = json::toNumber(value);
  // Compared as doubles, so -0 passes as 0.
  return number == 0 || number == 255;
}

bool isIpv4Host(const json::Value& value) {
  const auto text = json::stringOf(value);
  if (!text) return false;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text->size() || (*text)[pos] != '.') return false;
      ++pos;
    }
    int number = 0;
    const std::size_t used = decimalPart(*text, pos, 3, number);
    if (used == 0 || number > 255) return false;
    // Leaves out 0 and the multicast and reserved ranges from 224 up. Loopback, 127, passes.
    if (part == 0 && (number < 1 || number > 223)) return false;
    pos += used;
  }
  return pos == text->size();
}

bool isSerialPortPath(const json::Value& value) {
  const auto text = json::stringOf(value);
  if (!text || text->size() > 256) return false;
  const std::string_view path = *text;
  // A match here settles the answer, with no fall-through to the /dev/ forms. The check on the
  // first digit refuses both "COM0" and "COM01".
  if (startsWithNoCase(path, "com")) {
    const auto digits = path.substr(3);
    if (digits.empty() || digits.size() > 5 || digits[0] == '0') return false;
    for (char c : digits) {
      if (!text::isAsciiDigit(c)) return false;
    }
    return true;
  }
  if (!startsWithNoCase(path, "/dev/")) return false;
  const auto device = path.substr(5);
  // Needs at least one digit but, unlike the COM form, allows leading zeros: "/dev/ttyUSB007"
  // passes.
  if (startsWithNoCase(device, "ttyusb")) {
    const auto digits = device.substr(6);
    if (digits.empty()) return false;
    for (char c : digits) {
      if (!text::isAsciiDigit(c)) return false;
    }
    return true;
  }
  std::string_view rest;
  if (startsWithNoCase(device, "cu.usbserial")) {
    rest = device.substr(12);
  } else if (startsWithNoCase(device, "tty.usbserial")) {
    rest = device.substr(13);
  } else {
    return false;
  }
  // An empty rest passes, so "/dev/cu.usbserial" is accepted as it stands. A slash is refused,
  // which keeps the path directly under /dev/.
  for (char c : rest) {
    const bool word = text::isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!word && c != '.' && c != '-') return false;
  }
  return true;
}

bool isTriggerKey(const json::Value& value) {
  const auto text = json::stringOf(value);
  if (!text || text->size() < 2 || text->size() > 40 || !isLowerAlnum((*text)[0])) return false;
  for (char c : text->substr(1)) {
    if (!isLowerAlnum(c) && c != '-') return false;
  }
  return true;
}

bool isRgbColor(const json::Value& value) {
  const auto text = json::stringOf(value);
  if (!text || text->size() != 7 || (*text)[0] != '#') return false;
  for (char c : text->substr(1)) {
    if (!isHexDigit(c)) return false;
  }
  return true;
}

bool parseCanonicalIndex(std::string_view text, std::uint64_t maxValue, std::uint64_t& out) {
  // The largest 19-digit number is below 2^64, so the sum in the loop cannot overflow. "0" passes
  // and "00" does not.
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
  std::uint64_t number = 0;
  for (char c : text) {
    if (!text::isAsciiDigit(c)) return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // `out` is written only on success; after a false result it still holds the caller's old value.
  if (number > maxValue) return false;
  out = number;
  return true;
}

bool isTextField(const json::Value& object, std::string_view key, std::size_t maxLength) {
  const json::Value* value = json::member(object, key);
  return value && isText(*value, maxLength);
}

std::optional<std::int64_t> wholeIn(const json::Value& value, double low, double high) {
  if (!json::isWholeIn(value, low, high)) return std::nullopt;
  // The check above comes first so that the cast sees a whole number. The caller's bounds must
  // themselves fit in 64 signed bits.
  return static_cast<std::int64_t>(json::toNumber(value));
}

std::string numberText(double value) {
  return json::formatNumber(value);
}

}  // namespace pellora::show
