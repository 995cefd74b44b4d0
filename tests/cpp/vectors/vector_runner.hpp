// Shared case tables: every file under tests/vectors/ names a function and lists cases. A module's
// tests register the C++ side of each function with PELLORA_VECTOR_FUNCTION; the runner then plays
// every case of every file (an unregistered function fails the run, so no table is silently skipped).
#pragma once

#include <functional>
#include <string>

#include "common/json.hpp"

namespace pellora::testing {

// Takes a case's "input" and returns the value compared with its "expected", or throws; the thrown
// exception's what() is compared with the case's "error".
using VectorFunction = std::function<json::Value(const json::Value& input)>;

void registerVectorFunction(const std::string& name, VectorFunction function);

// A named member of a case's input object; JSON null when it is absent.
const json::Value& arg(const json::Value& input, std::string_view name);

struct VectorRegistrar {
  VectorRegistrar(const std::string& name, VectorFunction function) {
    registerVectorFunction(name, std::move(function));
  }
};

}  // namespace pellora::testing

#define PELLORA_VECTOR_CONCAT_INNER(a, b) a##b
#define PELLORA_VECTOR_CONCAT(a, b) PELLORA_VECTOR_CONCAT_INNER(a, b)
// PELLORA_VECTOR_FUNCTION("name", [](const json::Value& input) { ... return result; });
#define PELLORA_VECTOR_FUNCTION(name, ...)                                                            \
  static const ::pellora::testing::VectorRegistrar PELLORA_VECTOR_CONCAT(vectorRegistrar_, __LINE__)( \
      name, __VA_ARGS__)
