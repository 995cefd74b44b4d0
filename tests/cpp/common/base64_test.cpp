#include "common/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellora::base64 {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64, Rfc4648Vectors) {
  struct Case {
    std::string_view plain, standard, url;
  };
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(bytesOf(c.plain)), c.standard);
    EXPECT_EQ(encodeUrl(bytesOf(c.plain)), c.url);
    EXPECT_EQ(decode(c.standard), bytesOf(c.plain)) << c.standard;
    EXPECT_EQ(decodeUrl(c.url), bytesOf(c.plain)) << c.url;
  }
}

TEST(Base64, AlphabetsDifferInTheLastTwoDigits) {
  std::vector<std::uint8_t> bytes = {0xfb, 0xff, 0xbf};
  EXPECT_EQ(encode(bytes), "+/+/");
  EXPECT_EQ(encodeUrl(bytes), "-_-_");
  EXPECT_EQ(decode("+/+/"), bytes);
  EXPECT_EQ(decodeUrl("-_-_"), bytes);
}

TEST(Base64, EveryByteValueAndLengthRoundTrips) {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  for (std::size_t length = 0; length <= all.size(); ++length) {
    std::span<const std::uint8_t> part(all.data(), length);
    std::vector<std::uint8_t> expected(part.begin(), part.end());
    std::string standard = encode(part);
    std::string url = encodeUrl(part);
    EXPECT_EQ(standard.size() % 4, 0u);
    EXPECT_EQ(url.find('='), std::string::npos);
    EXPECT_EQ(decode(standard), expected) << length;
    EXPECT_EQ(decodeUrl(url), expected) << length;
  }
}

TEST(Base64, StandardDecoderRefusesBadText) {
  for (std::string_view bad : {
           "Zg=",       // length not a multiple of four
           "Zg",        // padding missing
           "Z===",      // too much padding
           "====",      // padding only
           "Zg==Zg==",  // padding inside
           "Zm=v",      // padding inside a group
           "Zh==",      // leftover bits set: no encoder writes this
           "Zm9=",      // leftover bits set
           "Zm9v!A==",  // character outside the alphabet
           "Zm 9",      // space
           "Zm9v\n",    // line feed
           "-_-_",      // url alphabet
       }) {
    EXPECT_FALSE(decode(bad).has_value()) << bad;
  }
}

TEST(Base64, UrlDecoderRefusesBadText) {
  for (std::string_view bad : {
           "Zg==",   // padding
           "Zm8=",   // padding
           "Z",      // one character cannot end a group
           "Zm9vY",  // same after a full group
           "Zh",     // leftover bits set
           "+/+/",   // standard alphabet
           "Zm9v.",  // character outside the alphabet
       }) {
    EXPECT_FALSE(decodeUrl(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace pellora::base64
