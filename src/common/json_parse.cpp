// A strict JSON reader with JavaScript's JSON.parse semantics, filling Boost.JSON's tree.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/text.hpp"

namespace pellora::json {

namespace {

class Reader {
 public:
  Reader(std::string_view text, const ParseLimits& limits) : s_(text), limits_(limits) {}

  Value document() {
    skipSpace();
    Value value = readValue(0);
    skipSpace();
    if (pos_ != s_.size()) unexpected();
    return value;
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

  Value readValue(std::size_t depth) {
    if (pos_ >= s_.size()) unexpected();
    switch (s_[pos_]) {
      case '{':
        return readObject(depth + 1);
      case '[':
        return readArray(depth + 1);
      case '"': {
        Value v(boost::json::string_kind);
        readString(v.get_string());
        return v;
      }
      case 't':
        expectWord("true");
        return Value(true);
      case 'f':
        expectWord("false");
        return Value(false);
      case 'n':
        expectWord("null");
        return Value(nullptr);
      default:
        return Value(readNumber());
    }
  }

  void checkDepth(std::size_t depth) const {
    if (depth > limits_.maxDepth) {
      throw ParseError("JSON nesting is deeper than " + std::to_string(limits_.maxDepth) + " levels");
    }
  }

  // Members and items wait on these stacks until their object or array is complete, which is then
  // built at its final size in one go instead of growing (and rehashing) member by member.
  Value readObject(std::size_t depth) {
    checkDepth(depth);
    ++pos_;
    Value result(boost::json::object_kind);
    skipSpace();
    if (consume('}')) return result;
    const std::size_t base = members_.size();
    for (;;) {
      skipSpace();
      if (pos_ >= s_.size() || s_[pos_] != '"') unexpected();
      const std::size_t slot = members_.size();
      members_.emplace_back();
      readString(members_[slot].first);
      skipSpace();
      if (!consume(':')) unexpected();
      skipSpace();
      Value value = readValue(depth);
      members_[slot].second = std::move(value);  // nested members have been taken off by now
      skipSpace();
      if (consume('}')) break;
      if (!consume(',')) unexpected();
    }
    Object& object = result.get_object();
    object.reserve(members_.size() - base);
    // A repeated key keeps its first position and takes the last value, as in JavaScript.
    for (std::size_t i = base; i < members_.size(); ++i) {
      object.insert_or_assign(members_[i].first, std::move(members_[i].second));
    }
    members_.resize(base);
    return result;
  }

  Value readArray(std::size_t depth) {
    checkDepth(depth);
    ++pos_;
    Value result(boost::json::array_kind);
    skipSpace();
    if (consume(']')) return result;
    const std::size_t base = items_.size();
    for (;;) {
      skipSpace();
      Value item = readValue(depth);
      items_.push_back(std::move(item));
      skipSpace();
      if (consume(']')) break;
      if (!consume(',')) unexpected();
    }
    Array& array = result.get_array();
    array.reserve(items_.size() - base);
    for (std::size_t i = base; i < items_.size(); ++i) array.push_back(std::move(items_[i]));
    items_.resize(base);
    return result;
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

  void readString(String& out) {
    ++pos_;  // opening quote
    // Most strings are plain ASCII without escapes: taken straight from the text.
    const std::size_t plainLength = plainRun(pos_);
    if (pos_ + plainLength < s_.size() && s_[pos_ + plainLength] == '"') {
      out.assign(std::string_view(s_.data() + pos_, plainLength));
      pos_ += plainLength + 1;
      return;
    }
    std::string buffer;
    for (;;) {
      // Copy the plain run in one go.
      const std::size_t run = pos_ + plainRun(pos_);
      buffer.append(s_.data() + pos_, run - pos_);
      pos_ = run;
      if (pos_ >= s_.size()) unexpected();
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        out.assign(buffer);
        return;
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
    const std::size_t start = pos_;
    consume('-');
    if (pos_ >= s_.size()) unexpected();
    if (s_[pos_] == '0') {
      ++pos_;
    } else if (s_[pos_] >= '1' && s_[pos_] <= '9') {
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    } else {
      unexpected();
    }
    if (consume('.')) {
      if (pos_ >= s_.size() || !isDigit(s_[pos_])) unexpected();
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (!consume('+')) consume('-');
      if (pos_ >= s_.size() || !isDigit(s_[pos_])) unexpected();
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + pos_;
    // Whole numbers of up to 15 digits, most of a show, are exact in a double: no conversion needed.
    const bool negative = *first == '-';
    const std::size_t digits = pos_ - start - (negative ? 1 : 0);
    if (digits <= 15 && integerOnly(first + (negative ? 1 : 0), last)) {
      std::int64_t whole = 0;
      for (const char* p = first + (negative ? 1 : 0); p < last; ++p) whole = whole * 10 + (*p - '0');
      const auto magnitude = static_cast<double>(whole);
      return negative ? -magnitude : magnitude;
    }
    double value = 0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
      // Too large becomes Infinity and too small becomes 0, as in JavaScript.
      const bool negative = *first == '-';
      const auto e = std::string_view(first, last - first).find_first_of("eE");
      const bool tiny = e != std::string_view::npos && first[e + 1] == '-';
      value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
      if (negative) value = -value;
    } else if (result.ec != std::errc() || result.ptr != last) {
      pos_ = start;
      unexpected();
    }
    return value;
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool integerOnly(const char* first, const char* last) {
    for (const char* p = first; p < last; ++p) {
      if (!isDigit(*p)) return false;
    }
    return true;
  }

  std::string_view s_;
  const ParseLimits& limits_;
  std::size_t pos_ = 0;
  std::vector<std::pair<String, Value>> members_;
  std::vector<Value> items_;
};

}  // namespace

Value parse(std::string_view text, const ParseLimits& limits) {
  if (text.size() > limits.maxBytes) {
    throw ParseError("JSON text is larger than " + std::to_string(limits.maxBytes) + " bytes");
  }
  return Reader(text, limits).document();
}

}  // namespace pellora::json
