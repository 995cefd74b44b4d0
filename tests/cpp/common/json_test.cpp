/*
 * Pins down where the JSON helpers must behave like JavaScript: numbers held as doubles, key
 * order, error messages and printed output. It also covers the places where input is refused or
 * repaired, namely the depth and size limits and invalid UTF-8. Values are both parsed from text
 * and built in C++, since the latter can hold integer types that parsing does not produce here.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace pellora {
namespace {

// -0 keeps its sign. 9007199254740993 is 2^53 + 1, which no double can hold, so it rounds to 2^53.
// 1e400 is too large and becomes infinity instead of an error.
TEST(JsonParse, NumbersAreDoublesLikeJavaScript) {
  const json::Value v = json::parse("[1, -0, 9007199254740993, 1e400]");
  const json::Array& a = v.as_array();
  for (const auto& item : a) EXPECT_TRUE(item.is_double());
  EXPECT_TRUE(std::signbit(a[1].get_double()));
  EXPECT_EQ(a[2].get_double(), 9007199254740992.0);
  EXPECT_TRUE(std::isinf(a[3].get_double()));
}

TEST(JsonParse, InvalidUtf8InStringsBecomesReplacementCharacters) {
  // A lone continuation byte, a truncated sequence and an encoded surrogate, each read as U+FFFD.
  const json::Value v = json::parse("\"a\x80z\xE2\x82x\xED\xA0\x80\"");
  // The truncated pair E2 82 becomes one replacement character, but the surrogate ED A0 80 becomes
  // three: A0 may not follow ED, so each byte is replaced separately.
  EXPECT_EQ(std::string(v.as_string()), "a\uFFFDz\uFFFDx\uFFFD\uFFFD\uFFFD");
}

TEST(JsonParse, DepthAndSizeLimitsRefuseHostileInput) {
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  // The limit is inclusive: 100 levels pass with maxDepth 100.
  EXPECT_THROW(json::parse(deep, {.maxDepth = 64}), json::ParseError);
  EXPECT_NO_THROW(json::parse(deep, {.maxDepth = 100}));
  // Far past any stack: refused by the limit, not by a crash.
  const std::string abyss(1 << 20, '[');
  EXPECT_THROW(json::parse(abyss), json::ParseError);
  // The text is 7 bytes long, one more than allowed.
  EXPECT_THROW(json::parse("[1,2,3]", {.maxBytes = 6}), json::ParseError);
}

TEST(JsonParse, MessagesNameThePosition) {
  try {
    json::parse("{\"a\":}");
    FAIL();
  } catch (const json::ParseError& e) {
    // Positions count from zero, and the closing brace is the sixth character. Input that ends too
    // soon, as below, is reported without a position.
    EXPECT_STREQ(e.what(), "Unexpected token } in JSON at position 5");
  }
  try {
    json::parse("[1,");
    FAIL();
  } catch (const json::ParseError& e) {
    EXPECT_STREQ(e.what(), "Unexpected end of JSON input");
  }
}

TEST(JsonValues, WholeNumbersAndLimits) {
  struct Case {
    json::Value value;
    bool whole;
  };
  // The type does not matter, only the value: 1.0 and -0.0 are whole, and so is 2^63, which is too
  // large for a signed 64-bit integer. The text "1" is not converted.
  const Case cases[] = {{json::Value(1), true},        {json::Value(1.0), true},
                        {json::Value(1.5), false},     {json::Value("1"), false},
                        {json::Value(nullptr), false}, {json::Value(INFINITY), false},
                        {json::Value(-0.0), true},     {json::Value(std::uint64_t{1} << 63), true}};
  for (const auto& c : cases) EXPECT_EQ(json::isWhole(c.value), c.whole) << json::stringify(c.value);
  EXPECT_TRUE(json::isWholeIn(json::Value(255.0), 0, 255));
  EXPECT_FALSE(json::isWholeIn(json::Value(256), 0, 255));
  EXPECT_FALSE(json::isWholeIn(json::Value(-1), 0, 255));
  EXPECT_TRUE(json::isFinite(json::Value(0.5)));
  EXPECT_FALSE(json::isFinite(json::Value(NAN)));
}

TEST(JsonValues, DeepEqualIgnoresKeyOrderAndNumberSpelling) {
  // The double 2.0 equals the integer 2 and the keys come in another order. Array order still
  // counts, as the [1,2] case shows.
  EXPECT_TRUE(json::deepEqual(
      json::parse(R"({"a":[1,{"b":2.0}],"c":null})"),
      json::Value{{"c", nullptr}, {"a", json::Array{std::int64_t{1}, json::Object{{"b", 2}}}}}));
  EXPECT_FALSE(json::deepEqual(json::parse(R"({"a":1})"), json::parse(R"({"a":1,"b":1})")));
  EXPECT_FALSE(json::deepEqual(json::parse(R"([1,2])"), json::parse(R"([2,1])")));
  EXPECT_FALSE(json::deepEqual(json::parse("1"), json::parse("\"1\"")));
  EXPECT_FALSE(json::deepEqual(json::parse("null"), json::parse("false")));
}

TEST(JsonValues, JsKeysPutArrayIndicesFirst) {
  // Only canonical indices move to the front, in numeric order, so 9 comes before 10. "-1" and
  // "007" are ordinary keys and keep their written order among the rest.
  const json::Value v = json::parse(R"({"z":0,"10":0,"9":0,"-1":0,"007":0,"a":0})");
  const auto keys = json::jsKeys(v.as_object());
  const std::vector<std::string_view> expected{"9", "10", "z", "-1", "007", "a"};
  EXPECT_EQ(keys, expected);
}

TEST(JsonStringify, CppBuiltValuesPrintAsNumbers) {
  EXPECT_EQ(json::stringify(json::Value{{"i", 3}, {"u", std::uint64_t{7}}, {"d", 2.5}}),
            R"({"i":3,"u":7,"d":2.5})");
  // Integers beyond 2^53 print as JavaScript would hold them.
  EXPECT_EQ(json::stringify(json::Value(std::int64_t{9007199254740993})), "9007199254740992");
  // JSON has no form for NaN, so null is printed, as JSON.stringify does.
  EXPECT_EQ(json::stringify(json::Value(NAN)), "null");
}

TEST(JsonStringify, InvalidUtf8BuiltInCppStillPrintsValidUtf8) {
  // The byte FF never occurs in UTF-8. The repair happens while printing, since this value never
  // went through the parser.
  EXPECT_EQ(json::stringify(json::Value("a\xFF")), "\"a\uFFFD\"");
}

}  // namespace
}  // namespace pellora
