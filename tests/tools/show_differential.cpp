// Reads calls of show rules from standard input, one JSON line each ({"function": name, "input":
// value}), and answers each with one line: {"expected": result} or {"error": sentence} for a rule's
// own failure, {"crash": text} for anything else. The browser's side of the same rules answers the
// same lines in the same form, so the two answers must be equal byte for byte.
#include <exception>
#include <iostream>
#include <string>

#include "common/errors.hpp"
#include "common/json.hpp"
#include "tools/vector_registry.hpp"

namespace {

using namespace pellora;

json::Value answer(const std::string& line) {
  json::Object out;
  try {
    // Generated documents nest deeper than a stored show may; the rules themselves must cope.
    const json::Value call = json::parse(line, json::ParseLimits{.maxDepth = 1024, .maxBytes = 64 << 20});
    const auto name = json::stringOf(testing::arg(call, "function"));
    const testing::VectorFunction* function = name ? testing::findVectorFunction(*name) : nullptr;
    if (function == nullptr) {
      out["crash"] = "unknown function";
      return out;
    }
    out["expected"] = (*function)(testing::arg(call, "input"));
  } catch (const UserError& failure) {
    out["error"] = failure.what();
  } catch (const std::exception& failure) {
    out["crash"] = failure.what();
  }
  return out;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << json::stringify(answer(line)) << '\n' << std::flush;
  }
  return 0;
}
