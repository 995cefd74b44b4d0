// The JSON reader, which every request body, show file and state file goes through. Beyond not
// crashing, what it reads must print and read back unchanged, and a lone number must read as C's
// correctly rounded conversion reads it (JavaScript's JSON.parse agrees with it, overflow to
// Infinity and underflow to zero included).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "fuzz_check.hpp"

namespace json = pellora::json;

namespace {

bool holdsInfinity(const json::Value& value) {
  if (json::isNumber(value)) return !json::isFinite(value);
  if (value.is_array()) {
    for (const auto& element : value.get_array()) {
      if (holdsInfinity(element)) return true;
    }
  }
  if (value.is_object()) {
    for (const auto& member : value.get_object()) {
      if (holdsInfinity(member.value())) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  json::Value value;
  try {
    value = json::parse(text);
  } catch (const json::ParseError&) {
    return 0;
  }

  // Infinity prints as null, so the first print may differ from the text; after that it is fixed.
  const std::string printed = json::stringify(value);
  const json::Value reread = json::parse(printed);
  FUZZ_REQUIRE(json::stringify(reread) == printed);
  FUZZ_REQUIRE(json::stringify(json::parse(json::stringify(value, 2))) == printed);
  FUZZ_REQUIRE(holdsInfinity(value) || json::deepEqual(value, reread));

  if (json::isNumber(value)) {
    const std::string number(text);
    const double expected = std::strtod(number.c_str(), nullptr);
    FUZZ_REQUIRE(std::bit_cast<std::uint64_t>(json::toNumber(value)) ==
                 std::bit_cast<std::uint64_t>(expected));
  }
  return 0;
}
