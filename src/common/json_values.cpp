// Number, equality and key-order helpers shared by every rule that reads a document.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/json.hpp"

namespace pellora::json {

// Reads and compares values of a parsed JSON tree by JavaScript's rules. Numeric helpers go
// through toNumber, which turns the three number kinds into one double, and the member readers go
// through member, which gives nullptr for a missing key or a non-object, so they can be called on
// a value of any kind. The views, pointers and references handed back point into the caller's tree
// and must not outlive it or a change to the part they refer to.
bool isNumber(const Value& value) {
  return value.is_number();
}

// Integers beyond 2^53 are rounded: int64 9007199254740993 becomes 9007199254740992.
double toNumber(const Value& value) {
  switch (value.kind()) {
    case boost::json::kind::int64:
      return static_cast<double>(value.get_int64());
    case boost::json::kind::uint64:
      return static_cast<double>(value.get_uint64());
    // Reached by a double only if the caller has checked is_number first; get_double does not
    // convert other kinds.
    default:
      return value.get_double();
  }
}

std::optional<double> numberOf(const Value& value) {
  if (!value.is_number()) return std::nullopt;
  return toNumber(value);
}

bool isFinite(const Value& value) {
  return value.is_number() && std::isfinite(toNumber(value));
}

bool isWhole(const Value& value) {
  if (!value.is_number()) return false;
  const double d = toNumber(value);
  // Infinity equals its own trunc, so isfinite has to rule it out.
  return std::isfinite(d) && std::trunc(d) == d;
}

bool isWholeIn(const Value& value, double low, double high) {
  if (!isWhole(value)) return false;
  const double d = toNumber(value);
  return d >= low && d <= high;
}

// Works from the floor: 2.5 gives 2 and a remainder of 0.5, hence 3; -2.5 gives -3 and 0.5, hence
// -2. Adding 0.5 before flooring would turn 0.49999999999999994 into 1, because the sum itself
// rounds up.
double roundHalfUp(double value) {
  if (!std::isfinite(value)) return value;
  double result = std::floor(value);
  if (value - result >= 0.5) result += 1;
  // Math.round keeps the sign of a result of zero from a negative input.
  if (result == 0 && std::signbit(value)) return -0.0;
  return result;
}

bool deepEqual(const Value& a, const Value& b) {
  // Must come before the kind check, which would call int64 1 and double 1.0 different. NaN equals
  // nothing, itself included, while 0 and -0 are equal.
  if (a.is_number() || b.is_number()) {
    return a.is_number() && b.is_number() && toNumber(a) == toNumber(b);
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case boost::json::kind::null:
      return true;
    case boost::json::kind::bool_:
      return a.get_bool() == b.get_bool();
    case boost::json::kind::string:
      return a.get_string() == b.get_string();
    case boost::json::kind::array: {
      const Array& x = a.get_array();
      const Array& y = b.get_array();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!deepEqual(x[i], y[i])) return false;
      }
      return true;
    }
    case boost::json::kind::object: {
      const Object& x = a.get_object();
      const Object& y = b.get_object();
      // Keys are unique within an object, so with equal sizes, finding each key of x in y also
      // proves that y has no extra ones.
      if (x.size() != y.size()) return false;
      for (const auto& entry : x) {
        const Value* other = y.if_contains(entry.key());
        if (other == nullptr || !deepEqual(entry.value(), *other)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

bool isArrayIndexKey(std::string_view key) {
  // 4294967294 has ten digits; the cap also keeps the sum below from overflowing.
  if (key.empty() || key.size() > 10) return false;
  if (key.size() > 1 && key[0] == '0') return false;
  std::uint64_t value = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // 4294967295 is an ordinary key, as in JavaScript.
  return value <= 4294967294ULL;
}

// Keys inserted as "b", "10", "2", "a" come back as "2", "10", "b", "a".
std::vector<std::string_view> jsKeys(const Object& object) {
  std::vector<std::string_view> keys;
  keys.reserve(object.size());
  std::size_t indexKeys = 0;
  for (const auto& entry : object) {
    if (isArrayIndexKey(entry.key())) ++indexKeys;
    keys.push_back(entry.key());
  }
  if (indexKeys == 0) return keys;
  // Index keys first in ascending numeric order; the rest keep their insertion order.
  std::stable_partition(keys.begin(), keys.end(), [](std::string_view k) { return isArrayIndexKey(k); });
  std::sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(indexKeys),
            [](std::string_view x, std::string_view y) {
              // Without leading zeros a shorter key is the smaller number, so "9" precedes "10";
              // text order alone would reverse them.
              return x.size() != y.size() ? x.size() < y.size() : x < y;
            });
  return keys;
}

const Value* member(const Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  return object.get_object().if_contains(key);
}

std::optional<std::string_view> stringOf(const Value& value) {
  if (!value.is_string()) return std::nullopt;
  return std::string_view(value.get_string());
}

bool hasMember(const Value& object, std::string_view key) {
  return member(object, key) != nullptr;
}

std::optional<std::string_view> stringField(const Value& object, std::string_view key) {
  const Value* value = member(object, key);
  return value ? stringOf(*value) : std::nullopt;
}

std::string_view textField(const Value& object, std::string_view key) {
  return stringField(object, key).value_or(std::string_view{});
}

const Array* arrayField(const Value& object, std::string_view key) {
  const Value* value = member(object, key);
  return value && value->is_array() ? &value->get_array() : nullptr;
}

const Array& listField(const Value& object, std::string_view key) {
  // Static, so the returned reference stays valid after the call.
  static const Array empty;
  const Array* list = arrayField(object, key);
  return list ? *list : empty;
}

const Object* objectField(const Value& object, std::string_view key) {
  const Value* value = member(object, key);
  return value && value->is_object() ? &value->get_object() : nullptr;
}

std::optional<double> numberField(const Value& object, std::string_view key) {
  const Value* value = member(object, key);
  return value ? numberOf(*value) : std::nullopt;
}

double numberOr(const Value& object, std::string_view key, double fallback) {
  const Value* value = member(object, key);
  if (!value) return fallback;
  // A member that is present but null gives NaN, not the fallback.
  return isNumber(*value) ? toNumber(*value) : std::numeric_limits<double>::quiet_NaN();
}

bool isTrue(const Value* value) {
  return value && value->is_bool() && value->get_bool();
}

Array& editableList(Object& object, std::string_view key) {
  // operator[] inserts null for an absent key, which the next line then replaces along with any
  // other non-array.
  Value& value = object[key];
  if (!value.is_array()) value = Array();
  return value.get_array();
}

std::optional<double> finiteNumber(const Value* value) {
  if (!value || !isFinite(*value)) return std::nullopt;
  return toNumber(*value);
}

}  // namespace pellora::json
