// JSON.stringify's output, byte for byte.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/json.hpp"
#include "common/text.hpp"

namespace pellora::json {

namespace {

// Turns a value tree into JSON text by appending to one output string. stringify limits the indent
// and starts write at level 0; write picks a form by kind and calls itself for nested items,
// directly for arrays and through writeMember for objects. Strings and keys go through
// appendQuoted. Numbers go through appendNumber, which leaves zero, fractions and large values to
// formatNumber.
constexpr char kHex[] = "0123456789abcdef";

void appendEscapedUnit(std::string& out, char32_t unit) {
  out += "\\u";
  out.push_back(kHex[(unit >> 12) & 0xF]);
  out.push_back(kHex[(unit >> 8) & 0xF]);
  out.push_back(kHex[(unit >> 4) & 0xF]);
  out.push_back(kHex[unit & 0xF]);
}

bool plain(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// The loop header has no increment: each branch must move pos forward itself, and decodeUtf8 does
// so through its second argument.
void appendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (std::size_t pos = 0; pos < s.size();) {
    // Characters printed as they are go in one run: most strings are nothing else.
    std::size_t run = pos;
    while (run < s.size() && plain(static_cast<unsigned char>(s[run]))) ++run;
    if (run > pos) {
      out.append(s.data() + pos, run - pos);
      pos = run;
      continue;
    }
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
      ++pos;
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          appendEscapedUnit(out, c);
      }
      continue;
    }
    const char32_t cp = text::decodeUtf8(s, pos);
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      appendEscapedUnit(out, cp);  // a lone surrogate, as JavaScript prints it
    } else {
      text::appendUtf8(out, cp);  // invalid bytes were decoded as U+FFFD: the output stays UTF-8
    }
  }
  out.push_back('"');
}

void appendNewline(std::string& out, int indent, int level) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(level), ' ');
}

// Whole numbers below 2^53 print as their digits in JavaScript; only the others need the shortest
// round-trip digits and the exponent rules.
void appendNumber(std::string& out, double d) {
  constexpr double kExact = 9007199254740992.0;  // 2^53
  // The range test must come before the cast, because converting a double that int64 cannot hold
  // is undefined. NaN fails the comparisons and never reaches the cast.
  if (d > -kExact && d < kExact && d != 0 && d == static_cast<double>(static_cast<std::int64_t>(d))) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(d));
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
    return;
  }
  // JSON has no notation for NaN or the infinities, so they print as null. An input such as 1e400,
  // which the reader turns into Infinity, is therefore written back as null.
  out += std::isfinite(d) ? formatNumber(d) : "null";
}

bool hasIndexKey(const Object& object) {
  for (const auto& entry : object) {
    if (isArrayIndexKey(entry.key())) return true;
  }
  return false;
}

void write(std::string& out, const Value& value, int indent, int level);

// The caller shares one `first` flag across an object's members, so a comma goes before each
// member but the first. `level` is the object's own level; its members sit one deeper.
void writeMember(std::string& out, std::string_view key, const Value& value, int indent, int level,
                 bool& first) {
  if (!first) out.push_back(',');
  first = false;
  if (indent > 0) appendNewline(out, indent, level + 1);
  appendQuoted(out, key);
  out += indent > 0 ? ": " : ":";
  write(out, value, indent, level + 1);
}

// With indent 2, a nested item at level 2 starts after four spaces, and its container's closing
// bracket goes back to two. Empty arrays and objects return early, so they stay on one line at any
// indent.
void write(std::string& out, const Value& value, int indent, int level) {
  switch (value.kind()) {
    case boost::json::kind::null:
      out += "null";
      return;
    case boost::json::kind::bool_:
      out += value.get_bool() ? "true" : "false";
      return;
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
      appendNumber(out, toNumber(value));
      return;
    case boost::json::kind::string:
      appendQuoted(out, value.get_string());
      return;
    case boost::json::kind::array: {
      const Array& array = value.get_array();
      if (array.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const Value& item : array) {
        if (!first) out.push_back(',');
        first = false;
        if (indent > 0) appendNewline(out, indent, level + 1);
        write(out, item, indent, level + 1);
      }
      if (indent > 0) appendNewline(out, indent, level);
      out.push_back(']');
      return;
    }
    case boost::json::kind::object: {
      const Object& object = value.get_object();
      if (object.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      if (!hasIndexKey(object)) {
        // Insertion order is JavaScript's order when no key is an array index.
        for (const auto& entry : object) writeMember(out, entry.key(), entry.value(), indent, level, first);
      } else {
        // Keys inserted as "b", "10", "2" are written as "2", "10", "b". The lookup can be
        // dereferenced because the keys come from this same object.
        for (std::string_view key : jsKeys(object)) {
          writeMember(out, key, *object.if_contains(key), indent, level, first);
        }
      }
      if (indent > 0) appendNewline(out, indent, level);
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

// Splits the value into its significant digits and the position n of the decimal point, then picks
// one of four layouts. For 123.45 the scientific form is 1.2345e+02, giving digits 12345, k = 5
// and n = 3.
std::string formatNumber(double value) {
  if (value == 0) return "0";  // includes -0
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";

  // The shortest digits that read back as the same double, as JavaScript chooses them.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // value = 0.digits × 10^n
  // Whole numbers are padded with zeros up to 21 digits: 1e20 has k = 1 and n = 21 and gets 20
  // zeros, while 1e21 has n = 22 and falls through to the exponent form.
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // Here k > n, so at least one digit follows the point: 12345 with n = 3 gives 123.45.
    out += digits.substr(0, static_cast<std::size_t>(n));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // 0.000001 has n = -5 and gets five zeros after the point; 1e-7 has n = -6 and takes the
    // exponent form.
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out.push_back(n - 1 >= 0 ? '+' : '-');
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

// Indents are clamped to 0 through 10, and 0 gives compact output. No final newline is added.
std::string stringify(const Value& value, int indent) {
  std::string out;
  write(out, value, indent < 0 ? 0 : (indent > 10 ? 10 : indent), 0);
  return out;
}

}  // namespace pellora::json
