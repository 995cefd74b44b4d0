// The case-table function registry without the test framework, so that a tool can call the same
// adapters the C++ test suite registers.
#include "tools/vector_registry.hpp"

#include <map>

namespace pellora::testing {

namespace {

std::map<std::string, VectorFunction, std::less<>>& registry() {
  static std::map<std::string, VectorFunction, std::less<>> functions;
  return functions;
}

}  // namespace

const json::Value& arg(const json::Value& input, std::string_view name) {
  static const json::Value absent;
  const json::Value* value = json::member(input, name);
  return value ? *value : absent;
}

void registerVectorFunction(const std::string& name, VectorFunction function) {
  registry()[name] = std::move(function);
}

const VectorFunction* findVectorFunction(std::string_view name) {
  const auto found = registry().find(name);
  return found == registry().end() ? nullptr : &found->second;
}

}  // namespace pellora::testing
