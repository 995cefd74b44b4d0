// Lookup of a registered case-table function by name, for tools built without the test framework.
#pragma once

#include <string_view>

#include "vectors/vector_runner.hpp"

namespace pellora::testing {

// The function registered under `name`, or nullptr.
const VectorFunction* findVectorFunction(std::string_view name);

}  // namespace pellora::testing
