// A strict JSON reader with JavaScript's JSON.parse semantics, filling Boost.JSON's tree.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <boost/json/value_stack.hpp>

#include "common/json.hpp"
#include "common/text.hpp"

namespace pellora::json {

namespace {

class Reader {
 public:
  Reader(std::string_view text, const ParseLimits& limits) : s_(text), limits_(limits) {}

  Value document() {
    stack_.reset();
    skipSpace();
    readValue(0);
    skipSpace();
    if (pos_ != s_.size()) unexpected();
    return stack_.release();
  }

 private:
  [[noreturn]] void unexpected() const {
    if (pos_ >= s_.size()) throw ParseError("Unexpected end of JSON input");
    std::string shown;
    std::size_t p = pos_;
    text::appendUtf8(shown, text::decodeUtf8(s_, p));
    throw ParseError("Unexpected token " + shown + " in JSON at position " + std::to_string(pos_));
  }

  void skipSpace() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool consume(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  void expectWord(std::string_view word) {
    for (char c : word) {
      if (!consume(c)) unexpected();
    }
  }

  // Values go onto Boost.JSON's value stack, which builds each object and array at its final
  // size once complete. A repeated key keeps its first position and takes the last value there,
  // as in JavaScript.
  void readValue(std::size_t depth) {
    if (pos_ >= s_.size()) unexpected();
    switch (s_[pos_]) {
      case '{':
        readObject(depth + 1);
        return;
      case '[':
        readArray(depth + 1);
        return;
      case '"':
        stack_.push_string(readString());
        return;
      case 't':
        expectWord("true");
        stack_.push_bool(true);
        return;
      case 'f':
        expectWord("false");
        stack_.push_bool(false);
        return;
      case 'n':
        expectWord("null");
        stack_.push_null();
        return;
      default:
        stack_.push_double(readNumber());
        return;
    }
  }

  void checkDepth(std::size_t depth) const {
    if (depth > limits_.maxDepth) {
      throw ParseError("JSON nesting is deeper than " + std::to_string(limits_.maxDepth) + " levels");
    }
  }

  void readObject(std::size_t depth) {
    checkDepth(depth);
    ++pos_;
    skipSpace();
    std::size_t count = 0;
    if (!consume('}')) {
      for (;;) {
        skipSpace();
        if (pos_ >= s_.size() || s_[pos_] != '"') unexpected();
        stack_.push_key(readString());
        skipSpace();
        if (!consume(':')) unexpected();
        skipSpace();
        readValue(depth);
        ++count;
        skipSpace();
        if (consume('}')) break;
        if (!consume(',')) unexpected();
      }
    }
    stack_.push_object(count);
  }

  void readArray(std::size_t depth) {
    checkDepth(depth);
    ++pos_;
    skipSpace();
    std::size_t count = 0;
    if (!consume(']')) {
      for (;;) {
        skipSpace();
        readValue(depth);
        ++count;
        skipSpace();
        if (consume(']')) break;
        if (!consume(',')) unexpected();
      }
    }
    stack_.push_array(count);
  }

  int hexDigit(char c) const {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  char32_t readHex4() {
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= s_.size()) unexpected();
      const int d = hexDigit(s_[pos_]);
      if (d < 0) unexpected();
      value = value * 16 + static_cast<char32_t>(d);
      ++pos_;
    }
    return value;
  }

  // The length of the run of characters from `from` that a string takes as they are.
  std::size_t plainRun(std::size_t from) const {
    std::size_t run = from;
    while (run < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[run]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++run;
    }
    return run - from;
  }

  // The string's text, valid until the next call: most strings are plain ASCII without escapes
  // and are taken straight from the JSON text; the rest are decoded into a reused buffer.
  std::string_view readString() {
    ++pos_;  // opening quote
    const std::size_t plainLength = plainRun(pos_);
    if (pos_ + plainLength < s_.size() && s_[pos_ + plainLength] == '"') {
      const std::string_view plain(s_.data() + pos_, plainLength);
      pos_ += plainLength + 1;
      return plain;
    }
    std::string& buffer = decoded_;
    buffer.clear();
    for (;;) {
      // Copy the plain run in one go.
      const std::size_t run = pos_ + plainRun(pos_);
      buffer.append(s_.data() + pos_, run - pos_);
      pos_ = run;
      if (pos_ >= s_.size()) unexpected();
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return buffer;
      }
      if (c < 0x20) unexpected();
      if (c >= 0x80) {
        // Raw text is decoded as a browser decodes UTF-8: bad bytes (and raw surrogates) become U+FFFD.
        text::appendUtf8(buffer, text::decodeUtf8(s_, pos_, true));
        continue;
      }
      ++pos_;  // backslash
      if (pos_ >= s_.size()) unexpected();
      const char e = s_[pos_++];
      switch (e) {
        case '"':
          buffer.push_back('"');
          break;
        case '\\':
          buffer.push_back('\\');
          break;
        case '/':
          buffer.push_back('/');
          break;
        case 'b':
          buffer.push_back('\b');
          break;
        case 'f':
          buffer.push_back('\f');
          break;
        case 'n':
          buffer.push_back('\n');
          break;
        case 'r':
          buffer.push_back('\r');
          break;
        case 't':
          buffer.push_back('\t');
          break;
        case 'u': {
          char32_t unit = readHex4();
          if (unit >= 0xD800 && unit <= 0xDBFF && pos_ + 1 < s_.size() && s_[pos_] == '\\' &&
              s_[pos_ + 1] == 'u') {
            const std::size_t save = pos_;
            pos_ += 2;
            const char32_t low = readHex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
              unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = save;  // a lone high surrogate; the next escape stands on its own
            }
          }
          text::appendUtf8(buffer, unit);  // lone surrogates are kept as WTF-8
          break;
        }
        default:
          --pos_;
          unexpected();
      }
    }
  }

  double readNumber() {
    const char* const first = s_.data() + pos_;
    const char* const end = s_.data() + s_.size();
    const char* p = first;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    if (p >= end) fail(p);
    // Whole numbers of up to 15 digits, most of a show, are exact in a double: they are summed
    // while scanned and need no conversion.
    std::uint64_t whole = 0;
    const char* const digits = p;
    if (*p == '0') {
      ++p;
    } else if (text::isAsciiDigit(*p)) {
      while (p < end && text::isAsciiDigit(*p)) whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
    } else {
      fail(p);
    }
    bool exact = p - digits <= 15;
    if (p < end && *p == '.') {
      exact = false;
      if (++p >= end || !text::isAsciiDigit(*p)) fail(p);
      while (p < end && text::isAsciiDigit(*p)) ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      exact = false;
      if (++p < end && (*p == '+' || *p == '-')) ++p;
      if (p >= end || !text::isAsciiDigit(*p)) fail(p);
      while (p < end && text::isAsciiDigit(*p)) ++p;
    }
    pos_ = static_cast<std::size_t>(p - s_.data());
    if (exact) {
      const auto magnitude = static_cast<double>(whole);
      return negative ? -magnitude : magnitude;
    }
    double value = 0;
    const auto result = std::from_chars(first, p, value);
    if (result.ec == std::errc::result_out_of_range) {
      // Too large becomes Infinity and too small becomes 0, as in JavaScript.
      value =
          beyondLargest(std::string_view(digits, p - digits)) ? std::numeric_limits<double>::infinity() : 0.0;
      if (negative) value = -value;
    } else if (result.ec != std::errc() || result.ptr != p) {
      fail(first);
    }
    return value;
  }

  [[noreturn]] void fail(const char* at) {
    pos_ = static_cast<std::size_t>(at - s_.data());
    unexpected();
  }

  // Whether a number that no double holds lies beyond the largest one rather than below the smallest:
  // its first significant digit stands at a power of ten of at least zero. The exponent's sign alone
  // does not tell ("1000...0e-10" with 400 zeros is beyond, "0.000...1e+10" is below). `number` is
  // JSON number text without its sign.
  static bool beyondLargest(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    const std::size_t dot = mantissa.find('.');
    const std::string_view integer = mantissa.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
    std::int64_t power = 0;
    if (const std::size_t lead = integer.find_first_not_of('0'); lead != std::string_view::npos) {
      power = static_cast<std::int64_t>(integer.size() - lead) - 1;
    } else {
      power = -static_cast<std::int64_t>(fraction.find_first_not_of('0')) - 1;
    }
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view text = number.substr(e + 1);
      const bool below = text.front() == '-';
      if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
      // Far beyond any power of ten a text up to its size limit can offset.
      for (char c : text) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000'000);
      if (below) exponent = -exponent;
    }
    return power + exponent >= 0;
  }

  std::string_view s_;
  const ParseLimits& limits_;
  std::size_t pos_ = 0;
  boost::json::value_stack stack_;
  std::string decoded_;
};

}  // namespace

Value parse(std::string_view text, const ParseLimits& limits) {
  if (text.size() > limits.maxBytes) {
    throw ParseError("JSON text is larger than " + std::to_string(limits.maxBytes) + " bytes");
  }
  return Reader(text, limits).document();
}

}  // namespace pellora::json
