// Whole numbers, plain strings and objects without index keys take shortcuts through the reader and
// the writer; at and around their edges the results must be those of the general paths.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace pellora::json {
namespace {

// Gives the reference value for the reader's shortcuts. The error code is ignored and a text that
// fails to convert yields 0, so pass only valid numbers.
double generalRead(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

TEST(JsonFastPaths, WholeNumbersReadAsTheGeneralConversionReadsThem) {
  // The digit counts step across the limits of exact integers: 9007199254740993 is 2^53 + 1, which
  // no double holds, and 12345678901234567890 is beyond a signed 64-bit integer.
  for (const std::string text :
       {"0", "-0", "7", "-255", "123456789012345", "-999999999999999", "1234567890123456", "9007199254740993",
        "-9007199254740993", "12345678901234567890", "100000000000000000000000", "0.5", "-12.25", "1e3"}) {
    const Value parsed = parse("[" + text + "]");
    const double value = toNumber(parsed.as_array()[0]);
    const double expected = generalRead(text);
    EXPECT_EQ(value, expected) << text;
    // 0 and -0 compare equal, so the sign needs its own check.
    EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
  }
}

TEST(JsonFastPaths, NumbersPrintAsTheGeneralFormatPrintsThem) {
  // From 2^53 on, neighbouring doubles are 2 apart, which makes kTwo53 + 2 the next value after
  // kTwo53.
  const double kTwo53 = 9007199254740992.0;
  std::vector<double> values{
      1,    -1,   255,  kTwo53 - 1, -(kTwo53 - 1), kTwo53,    -kTwo53,     kTwo53 + 2,
      1e21, 1e20, -0.0, 0.5,        1e-7,          123456.75, 4294967295., 1.7976931348623157e308};
  // The fixed seed gives the same random sequence on every run, so a failure can be repeated.
  std::mt19937_64 random(53);
  for (int i = 0; i < 2000; ++i) {
    // Whole numbers from -2^53 to 2^53 - 1, each exact as a double.
    values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % (1ull << 54)) - (1ll << 53)));
    // Scaling by 2^-40 to 2^39 mixes fractions with large whole numbers; 3 scaled by 2^-1, for
    // example, is 1.5.
    values.push_back(
        std::ldexp(static_cast<double>(random() % (1ull << 53)), static_cast<int>(random() % 80) - 40));
  }
  for (const double value : values) {
    EXPECT_EQ(stringify(Value(value)), formatNumber(value)) << value;
  }
  EXPECT_EQ(stringify(Value(std::nan(""))), "null");
}

TEST(JsonFastPaths, StringsWithAndWithoutEscapesRoundTrip) {
  struct Case {
    std::string text;  // as JSON
    std::string value;
    std::string printed;
  };
  const std::vector<Case> cases{
      {R"("plain text")", "plain text", R"("plain text")"},
      {R"("")", "", R"("")"},
      {R"("tab\there")", "tab\there", R"("tab\there")"},
      {R"("quote \" mid")", "quote \" mid", R"("quote \" mid")"},
      {R"("caf\u00e9 au lait")", "caf\xc3\xa9 au lait", "\"caf\xc3\xa9 au lait\""},
      {"\"raw caf\xc3\xa9\"", "raw caf\xc3\xa9", "\"raw caf\xc3\xa9\""},
      {R"("end\\")", "end\\", R"("end\\")"},
      {R"("\u0001 control")", "\x01 control", R"("\u0001 control")"},
  };
  for (const Case& c : cases) {
    const Value parsed = parse(c.text);
    EXPECT_EQ(std::string(parsed.as_string()), c.value) << c.text;
    EXPECT_EQ(stringify(parsed), c.printed) << c.text;
  }
}

TEST(JsonFastPaths, ObjectsKeepJavaScriptKeyOrder) {
  EXPECT_EQ(stringify(parse(R"({"b":1,"a":2,"c":{"z":[1,2],"y":"x"}})")),
            R"({"b":1,"a":2,"c":{"z":[1,2],"y":"x"}})");
  // Index keys come first in numeric order, 2 before 10 although "10" sorts first as text; b and a
  // then keep the order in which they were inserted.
  EXPECT_EQ(stringify(parse(R"({"b":1,"10":2,"a":3,"2":4})")), R"({"2":4,"10":2,"b":1,"a":3})");
}

}  // namespace
}  // namespace pellora::json
