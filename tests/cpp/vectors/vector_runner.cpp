// Plays every case table under tests/vectors/ against the C++ functions registered for it.
#include "vectors/vector_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/json.hpp"

namespace pellora::testing {

namespace {

std::map<std::string, VectorFunction>& registry() {
  static std::map<std::string, VectorFunction> functions;
  return functions;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::filesystem::path> vectorFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(PELLORA_VECTORS_DIR)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Unescapes one JSON-pointer token.
std::string pointerToken(std::string_view token) {
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size()) {
      out.push_back(token[i + 1] == '1' ? '/' : '~');
      ++i;
    } else {
      out.push_back(token[i]);
    }
  }
  return out;
}

// Applies {"/a/0/b": value} patches; {"$delete": true} removes the member or array element.
void applyPatch(json::Value& document, const std::string& pointer, const json::Value& value) {
  if (pointer.empty() || pointer[0] != '/') throw std::runtime_error("bad patch pointer " + pointer);
  std::vector<std::string> tokens;
  std::size_t start = 1;
  for (;;) {
    const std::size_t slash = pointer.find('/', start);
    tokens.push_back(pointerToken(std::string_view(pointer).substr(start, slash - start)));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  json::Value* parent = &document;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (parent->is_object()) {
      parent = &parent->get_object()[tokens[i]];
    } else if (parent->is_array()) {
      parent = &parent->get_array().at(std::stoul(tokens[i]));
    } else {
      throw std::runtime_error("patch pointer " + pointer + " passes through a scalar");
    }
  }
  const std::string& last = tokens.back();
  const json::Value* remove = json::member(value, "$delete");
  const bool erase = remove != nullptr && remove->is_bool() && remove->get_bool();
  if (parent->is_object()) {
    if (erase) {
      parent->get_object().erase(last);
    } else {
      parent->get_object()[last] = value;
    }
  } else if (parent->is_array()) {
    json::Array& array = parent->get_array();
    if (last == "-") {
      array.push_back(value);
      return;
    }
    const std::size_t index = std::stoul(last);
    if (erase) {
      array.erase(array.begin() + static_cast<std::ptrdiff_t>(index));
    } else if (index == array.size()) {
      array.push_back(value);
    } else {
      array.at(index) = value;
    }
  } else {
    throw std::runtime_error("patch pointer " + pointer + " ends in a scalar");
  }
}

// Replaces every {"$fixture": name, "patch": {...}} by the named document with its patch applied.
json::Value resolveFixtures(const json::Value& input, const json::Value& fixtures) {
  if (input.is_array()) {
    json::Array out;
    for (const auto& item : input.get_array()) out.push_back(resolveFixtures(item, fixtures));
    return out;
  }
  if (!input.is_object()) return input;
  const json::Object& object = input.get_object();
  if (const json::Value* name = object.if_contains("$fixture")) {
    const json::Value* document = json::member(fixtures, name->as_string());
    if (document == nullptr) throw std::runtime_error("unknown fixture " + std::string(name->as_string()));
    json::Value result = resolveFixtures(*document, fixtures);
    if (const json::Value* patch = object.if_contains("patch")) {
      for (const auto& entry : patch->as_object()) applyPatch(result, entry.key(), entry.value());
    }
    return result;
  }
  json::Object out;
  for (const auto& entry : object) out[entry.key()] = resolveFixtures(entry.value(), fixtures);
  return out;
}

class VectorTable : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(VectorTable, EveryCasePasses) {
  const auto& path = GetParam();
  const json::Value table = json::parse(readFile(path), {.maxDepth = 256, .maxBytes = 64 << 20});
  const json::Value* functionName = json::member(table, "function");
  ASSERT_TRUE(functionName && functionName->is_string()) << path << ": no function named";
  const auto found = registry().find(std::string(functionName->get_string()));
  ASSERT_NE(found, registry().end()) << path << ": no C++ function registered for "
                                     << functionName->get_string();
  const json::Value* cases = json::member(table, "cases");
  ASSERT_TRUE(cases && cases->is_array() && !cases->get_array().empty()) << path << ": no cases";
  const json::Value noFixtures = json::Object();
  const json::Value* fixtures = json::member(table, "fixtures");
  if (fixtures == nullptr) fixtures = &noFixtures;

  for (const json::Value& testCase : cases->get_array()) {
    const json::Value* name = json::member(testCase, "name");
    const std::string caseName = name && name->is_string() ? std::string(name->get_string()) : "(unnamed)";
    SCOPED_TRACE(path.filename().string() + ": " + caseName);
    const json::Value* input = json::member(testCase, "input");
    const json::Value* expected = json::member(testCase, "expected");
    const json::Value* error = json::member(testCase, "error");
    ASSERT_TRUE(input != nullptr) << "case has no input";
    ASSERT_TRUE((expected != nullptr) != (error != nullptr)) << "case needs exactly one of expected, error";
    const json::Value resolved = resolveFixtures(*input, *fixtures);
    if (expected != nullptr) {
      try {
        const json::Value result = found->second(resolved);
        EXPECT_TRUE(json::deepEqual(result, *expected))
            << "expected " << json::stringify(*expected) << "\n     got " << json::stringify(result);
      } catch (const std::exception& failure) {
        ADD_FAILURE() << "expected " << json::stringify(*expected) << "\n  failed: " << failure.what();
      }
    } else {
      try {
        const json::Value result = found->second(resolved);
        ADD_FAILURE() << "expected failure \"" << error->as_string() << "\"\n got "
                      << json::stringify(result);
      } catch (const std::exception& failure) {
        EXPECT_EQ(std::string(failure.what()), std::string(error->as_string()));
      }
    }
  }
}

std::string tableName(const ::testing::TestParamInfo<std::filesystem::path>& info) {
  std::string name = std::filesystem::relative(info.param, PELLORA_VECTORS_DIR).replace_extension().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Vectors, VectorTable, ::testing::ValuesIn(vectorFiles()), tableName);

}  // namespace

const json::Value& arg(const json::Value& input, std::string_view name) {
  static const json::Value absent;
  const json::Value* value = json::member(input, name);
  return value ? *value : absent;
}

void registerVectorFunction(const std::string& name, VectorFunction function) {
  registry()[name] = std::move(function);
}

}  // namespace pellora::testing
