#include "common/js_lower_case.hpp"

#include <gtest/gtest.h>

namespace pellora::text {
namespace {

TEST(JsToLowerCase, LowerCasesLikeTheBrowser) {
  EXPECT_EQ(jsToLowerCase("Warm WASH 2"), "warm wash 2");
  EXPECT_EQ(jsToLowerCase("ÉCLAT ΟΔΟΣ"), "éclat οδος");
  EXPECT_EQ(jsToLowerCase("Σ"), "σ");  // nothing cased before it: not a final sigma
  EXPECT_EQ(jsToLowerCase("İ"), "i\xCC\x87");
  EXPECT_EQ(jsToLowerCase("A\xED\xA0\x80Z"), "a\xED\xA0\x80z");  // a lone surrogate passes through
}

}  // namespace
}  // namespace pellora::text
