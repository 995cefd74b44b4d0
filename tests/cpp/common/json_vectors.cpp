// The C++ side of the JSON case tables in tests/vectors/json/.
#include "common/json.hpp"
#include "common/text.hpp"
#include "vectors/vector_runner.hpp"

namespace pellora {
namespace {

// A case's input is a JSON string that itself contains JSON text, which the functions below parse
// a second time.
std::string textOf(const json::Value& input) {
  return std::string(input.as_string());
}

PELLORA_VECTOR_FUNCTION("stringify", [](const json::Value& input) {
  return json::Value(json::stringify(json::parse(textOf(input))));
});

PELLORA_VECTOR_FUNCTION("stringifyIndented", [](const json::Value& input) {
  return json::Value(json::stringify(json::parse(textOf(input)), 2));
});

// A null result means the text was refused. It cannot be confused with the input null, which gives
// the string "null".
PELLORA_VECTOR_FUNCTION("parseThenStringify", [](const json::Value& input) -> json::Value {
  try {
    return json::Value(json::stringify(json::parse(textOf(input))));
  } catch (const json::ParseError&) {
    return nullptr;
  }
});

PELLORA_VECTOR_FUNCTION("utf16Length", [](const json::Value& input) {
  // Returned as a double because that is the type numbers have after parsing.
  return json::Value(static_cast<double>(text::utf16Length(input.as_string())));
});

PELLORA_VECTOR_FUNCTION("jsTrim", [](const json::Value& input) {
  return json::Value(text::jsTrim(input.as_string()));
});

PELLORA_VECTOR_FUNCTION("roundHalfUp", [](const json::Value& input) {
  return json::Value(json::roundHalfUp(json::toNumber(input)));
});

}  // namespace
}  // namespace pellora
