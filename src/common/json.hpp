// JSON the way the browser sees it. The console and the interface apply the same rules to the same
// documents, so numbers, strings, key order and printed text must agree with JavaScript exactly.
//
// The tree is Boost.JSON's. Our own parser fills it because JavaScript's JSON.parse accepts lone
// surrogate escapes and rounds every number correctly, which Boost 1.81's parser does not. Every
// number parsed here is a double, as in JavaScript; values built in C++ may hold int64 or uint64,
// and every helper below treats all three kinds as one "number".
//
// Strings are UTF-8; a lone surrogate (from "\ud800") is kept as its three-byte WTF-8 form so that
// it prints back exactly as JavaScript prints it.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::json {

using Value = boost::json::value;
using Object = boost::json::object;
using Array = boost::json::array;
using String = boost::json::string;

struct ParseLimits {
  std::size_t maxDepth = 64;               // nested arrays and objects
  std::size_t maxBytes = 4 * 1024 * 1024;  // whole text
};

class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// JSON.parse: strict JSON, last duplicate key wins (keeping the first key's position), invalid UTF-8
// inside strings becomes U+FFFD as a browser's decoder would. Throws ParseError.
Value parse(std::string_view text, const ParseLimits& limits = {});

// JSON.stringify(value, null, indent): JavaScript number text, JavaScript key order, lone surrogates
// escaped, non-finite numbers as null. indent 0 is the compact form.
std::string stringify(const Value& value, int indent = 0);

// JavaScript's Number.prototype.toString for a finite double ("1e+21", "1e-7", "0.1", "-0" as "0").
std::string formatNumber(double value);

// Numbers of any kind.
bool isNumber(const Value& value);
double toNumber(const Value& value);  // precondition: isNumber
std::optional<double> numberOf(const Value& value);

// "Whole number": finite and integral; 1 and 1.0 are the same value. Limits are inclusive.
bool isWhole(const Value& value);
bool isWholeIn(const Value& value, double low, double high);
bool isFinite(const Value& value);

// Math.round: to the nearest whole number, halves toward +infinity.
double roundHalfUp(double value);

// Equality that ignores key order and number spelling (1, 1.0 and int64 1 are equal).
bool deepEqual(const Value& a, const Value& b);

// Own keys in JavaScript property order: array-index keys ascending, then the rest in insertion order.
std::vector<std::string_view> jsKeys(const Object& object);

// True for a canonical array index ("0".."4294967294", no leading zeros).
bool isArrayIndexKey(std::string_view key);

// Member lookup that never inserts; nullptr when absent.
const Value* member(const Value& object, std::string_view key);

// The string's text, or nullopt when the value is not a string.
std::optional<std::string_view> stringOf(const Value& value);

// ---- Member accessors: the one set every reader of documents uses. None inserts; each works on any
// value (a non-object has no members).

// The member is present (any value, null included).
bool hasMember(const Value& object, std::string_view key);

// The member's text when it is a string, else nullopt.
std::optional<std::string_view> stringField(const Value& object, std::string_view key);

// The member's text when it is a string, else an empty view (for comparisons where anything else
// simply matches nothing).
std::string_view textField(const Value& object, std::string_view key);

// The member as an array when it is one, else nullptr.
const Array* arrayField(const Value& object, std::string_view key);

// The member as an array when it is one, else an empty array.
const Array& listField(const Value& object, std::string_view key);

// The member as an object when it is one, else nullptr.
const Object* objectField(const Value& object, std::string_view key);

// The member as a number when it is one (Infinity included), else nullopt.
std::optional<double> numberField(const Value& object, std::string_view key);

// The member as a number when it is one, `fallback` when it is absent, and NaN when it is anything
// else, so that every comparison with it fails.
double numberOr(const Value& object, std::string_view key, double fallback);

// The value is the boolean true; nullptr (an absent member) is not.
bool isTrue(const Value* value);

// The member array of an object, for editing: created, or replaced when it is not an array.
Array& editableList(Object& object, std::string_view key);

// The value as a number when it is a finite one, else nullopt: 1e400, which JavaScript reads as
// Infinity, is no number to the show rules. nullptr (an absent member) gives nullopt.
std::optional<double> finiteNumber(const Value* value);

}  // namespace pellora::json
