// Plays every case table under tests/vectors/ against the C++ functions registered for it.
#include "vectors/vector_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "common/json.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {

namespace {

// The map is created on the first call, so registrars in other source files can use it during
// static initialisation, whichever file is initialised first.
std::map<std::string, VectorFunction>& registry() {
  static std::map<std::string, VectorFunction> functions;
  return functions;
}

// Tables under browser/ hold rules only the interface has (the fixture catalog's search, say); the
// JavaScript suite alone runs them.
std::vector<std::filesystem::path> vectorFiles() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path browserOnly = std::filesystem::path(PELLORA_VECTORS_DIR) / "browser";
  for (auto entry = std::filesystem::recursive_directory_iterator(PELLORA_VECTORS_DIR);
       entry != std::filesystem::recursive_directory_iterator(); ++entry) {
    if (entry->is_directory() && entry->path() == browserOnly) {
      entry.disable_recursion_pending();
    } else if (entry->is_regular_file() && entry->path().extension() == ".json") {
      files.push_back(entry->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Unescapes one JSON-pointer token.
std::string pointerToken(std::string_view token) {
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    // Both escapes are decoded in a single pass, so a decoded character is never read again:
    // "a~1b" becomes "a/b", and "~01" becomes "~1", not "/". A tilde at the very end stays as it
    // is.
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
    // For the last token slash is npos, and substr cuts the oversized length at the end of the
    // text. "/a/0/b" gives the tokens a, 0 and b.
    tokens.push_back(pointerToken(std::string_view(pointer).substr(start, slash - start)));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  json::Value* parent = &document;
  // Stops one token early, at the container that holds the target. A missing object member on the
  // way is inserted as null, which the next step then rejects as a scalar; a missing array element
  // makes at() throw.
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
  // Only a literal true deletes; with another value under "$delete", the whole object is stored
  // like any patch value.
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
    // In an array of three elements, indexes 0 to 2 replace, 3 appends just as "-" does, and 4
    // makes at() throw.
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
  // Works recursively and returns a new value, so the table's shared fixtures stay unchanged from
  // case to case.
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
    // The named document is resolved before its patch is applied, so a fixture can build on
    // another one and the patch addresses the finished result. References must not form a circle.
    // Patch values are inserted as written; a "$fixture" inside them is not replaced.
    json::Value result = resolveFixtures(*document, fixtures);
    if (const json::Value* patch = object.if_contains("patch")) {
      // Each entry works on the result of the entries before it, so deleting element 0 of an array
      // shifts the indexes that later entries must use.
      for (const auto& entry : patch->as_object()) applyPatch(result, entry.key(), entry.value());
    }
    return result;
  }
  json::Object out;
  for (const auto& entry : object) out[entry.key()] = resolveFixtures(entry.value(), fixtures);
  return out;
}

// Runs one case of a table; the table's function is looked up when the test runs, after every test
// file has registered its functions.
void runCase(const std::filesystem::path& path, const json::Value& table, const json::Value& testCase) {
  const json::Value* functionName = json::member(table, "function");
  // A failed ASSERT returns from this function at once, so the code below can rely on the pointers
  // checked here.
  ASSERT_TRUE(functionName && functionName->is_string()) << path << ": no function named";
  const auto found = registry().find(std::string(functionName->get_string()));
  ASSERT_NE(found, registry().end()) << path << ": no C++ function registered for "
                                     << functionName->get_string();
  const json::Value noFixtures = json::Object();
  const json::Value* fixtures = json::member(table, "fixtures");
  if (fixtures == nullptr) fixtures = &noFixtures;

  const json::Value* input = json::member(testCase, "input");
  const json::Value* expected = json::member(testCase, "expected");
  const json::Value* error = json::member(testCase, "error");
  ASSERT_TRUE(input != nullptr) << "case has no input";
  ASSERT_TRUE((expected != nullptr) != (error != nullptr)) << "case needs exactly one of expected, error";
  // Resolved outside the try blocks below, so that a mistake in the table, such as an unknown
  // fixture name, cannot pass for the failure a case expects.
  const json::Value resolved = resolveFixtures(*input, *fixtures);
  if (expected != nullptr) {
    // An expected result may be written as a fixture plus a patch, like an input.
    const json::Value want = resolveFixtures(*expected, *fixtures);
    try {
      const json::Value result = found->second(resolved);
      EXPECT_TRUE(json::deepEqual(result, want))
          << "expected " << json::stringify(want) << "\n     got " << json::stringify(result);
    } catch (const std::exception& failure) {
      ADD_FAILURE() << "expected " << json::stringify(want) << "\n  failed: " << failure.what();
    }
  } else {
    // The type of the exception does not matter, only that it derives from std::exception and that
    // its text equals the case's error exactly. Returning a value is a failure here.
    try {
      const json::Value result = found->second(resolved);
      ADD_FAILURE() << "expected failure \"" << error->as_string() << "\"\n got " << json::stringify(result);
    } catch (const std::exception& failure) {
      EXPECT_EQ(std::string(failure.what()), std::string(error->as_string()));
    }
  }
}

// Letters, digits and underscores only, so that a name can be given to --gtest_filter as it stands.
std::string testName(std::string_view text) {
  std::string name;
  for (const char c : text) {
    // isalnum is undefined for negative values, which a plain char can hold for bytes outside
    // ASCII, hence the cast.
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (plain) {
      // A run of other characters becomes one underscore, and none is put at the start: " A full
      // map, passes!" gives "A_full_map_passes".
      name.push_back(c);
    } else if (!name.empty() && name.back() != '_') {
      name.push_back('_');
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "case" : name;
}

// "Vectors_show_map_validate" for tests/vectors/show/map_validate.json; tests/CMakeLists.txt builds
// the same name for the table's CTest entry.
std::string suiteName(const std::filesystem::path& path) {
  // Here each other character becomes its own underscore, unlike in testName, so "show/a--b.json"
  // gives "show_a__b". A change to this rule must be made in the CMake file too, or the names no
  // longer match.
  std::string name = std::filesystem::relative(path, PELLORA_VECTORS_DIR).replace_extension().string();
  for (char& c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  }
  return "Vectors_" + name;
}

// The tables are shared by every case test of their file.
struct LoadedTable {
  std::filesystem::path path;
  json::Value table;
};

// Turns a stored closure into a GoogleTest test, so that one class serves both the cases and the
// failing tests for unusable tables.
class CaseTest : public ::testing::Test {
 public:
  explicit CaseTest(std::function<void()> run) : run_(std::move(run)) {}
  void TestBody() override { run_(); }

 private:
  std::function<void()> run_;
};

void registerTest(const std::string& suite, const std::string& name, const std::filesystem::path& path,
                  std::function<void()> run) {
  ::testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, path.string().c_str(), 1,
                          [run]() -> ::testing::Test* { return new CaseTest(run); });
}

// One GoogleTest per case, named after its table and its own name, so that a single case runs with
// --gtest_filter=Vectors_show_map_validate.a_full_map_passes. A table that cannot be read or has no
// cases registers one failing test.
bool registerVectorTests() {
  for (const std::filesystem::path& path : vectorFiles()) {
    const std::string suite = suiteName(path);
    auto loaded = std::make_shared<LoadedTable>();
    loaded->path = path;
    try {
      loaded->table = json::parse(testing::readText(path), {.maxDepth = 256, .maxBytes = 64 << 20});
    } catch (const std::exception& failure) {
      const std::string message = failure.what();
      registerTest(suite, "table", path, [path, message] { FAIL() << path << ": " << message; });
      continue;
    }
    const json::Value* cases = json::member(loaded->table, "cases");
    if (cases == nullptr || !cases->is_array() || cases->get_array().empty()) {
      registerTest(suite, "table", path, [path] { FAIL() << path << ": no cases"; });
      continue;
    }
    std::set<std::string> names;
    for (std::size_t index = 0; index < cases->get_array().size(); ++index) {
      const json::Value* caseName = json::member(cases->get_array()[index], "name");
      std::string name = testName(caseName && caseName->is_string() ? std::string_view(caseName->get_string())
                                                                    : std::string_view("unnamed"));
      const std::string base = name;
      for (int n = 2; !names.insert(name).second; ++n) name = base + "_" + std::to_string(n);
      registerTest(suite, name, path, [loaded, index] {
        const json::Value& testCase = json::member(loaded->table, "cases")->get_array()[index];
        runCase(loaded->path, loaded->table, testCase);
      });
    }
  }
  return true;
}

// Registered during static initialisation, before GoogleTest's main runs the tests; the registry of
// functions is only read when a test runs.
[[maybe_unused]] const bool vectorTestsRegistered = registerVectorTests();

}  // namespace

// The result refers into the input and lives only as long as it does, except for an absent member,
// where it refers to one static null.
const json::Value& arg(const json::Value& input, std::string_view name) {
  static const json::Value absent;
  const json::Value* value = json::member(input, name);
  return value ? *value : absent;
}

// A second registration under the same name replaces the first.
void registerVectorFunction(const std::string& name, VectorFunction function) {
  registry()[name] = std::move(function);
}

}  // namespace pellora::testing
