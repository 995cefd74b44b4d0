/*
 * Draws thousands of values from the three generators, checks the form of each and that none
 * repeats, then puts isUuid through a table of well-formed and damaged spellings.
 */
#include "common/ids.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace pellora::ids {
namespace {

TEST(Ids, FormatsAndUniqueness) {
  const std::regex objectId("scene-[0-9a-f]{24}");
  // The fixed 4 and the [89ab] are the version and variant digits of a random UUID. This is
  // stricter than isUuid, which the second test shows accepting a version digit of 1.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::regex token("[0-9a-f]{64}");
  std::set<std::string> objectIds, uuids, tokens;
  constexpr int kCount = 3000;
  for (int i = 0; i < kCount; ++i) {
    std::string id = newObjectId("scene");
    std::string u = newUuid();
    std::string t = newSessionToken();
    ASSERT_TRUE(std::regex_match(id, objectId)) << id;
    ASSERT_TRUE(std::regex_match(u, uuid)) << u;
    ASSERT_TRUE(isUuid(u)) << u;
    ASSERT_TRUE(std::regex_match(t, token)) << t;
    objectIds.insert(id);
    uuids.insert(u);
    tokens.insert(t);
  }
  // A set drops duplicates, so its size reaches 3000 only if no value came up twice.
  EXPECT_EQ(objectIds.size(), static_cast<std::size_t>(kCount));
  EXPECT_EQ(uuids.size(), static_cast<std::size_t>(kCount));
  EXPECT_EQ(tokens.size(), static_cast<std::size_t>(kCount));
  EXPECT_TRUE(std::regex_match(newObjectId("audition"), std::regex("audition-[0-9a-f]{24}")));
}

TEST(Ids, IsUuid) {
  struct Case {
    std::string_view text;
    bool expected;
  };
  // The accepted form is 8-4-4-4-12 hexadecimal digits in either case. Several false rows are
  // still 36 characters long, such as the moved hyphen, the leading space and the underscores, so
  // a length check alone would let them through.
  const Case cases[] = {
      {"3f2b8c1e-9d4a-4b7e-8f60-1a2b3c4d5e6f", true},
      {"3F2B8C1E-9D4A-4B7E-8F60-1A2B3C4D5E6F", true},
      {"3f2B8c1E-9d4A-4b7E-8f60-1A2b3C4d5E6f", true},
      {"00000000-0000-0000-0000-000000000000", true},  // any version: only the shape counts
      {"3f2b8c1e-9d4a-1b7e-cf60-1a2b3c4d5e6f", true},
      {"", false},
      {"3f2b8c1e9d4a4b7e8f601a2b3c4d5e6f", false},
      {"3f2b8c1e-9d4a-4b7e-8f60-1a2b3c4d5e6", false},
      {"3f2b8c1e-9d4a-4b7e-8f60-1a2b3c4d5e6f0", false},
      {"3f2b8c1e-9d4a-4b7e-8f601-a2b3c4d5e6f", false},
      {"3f2b8c1e9-d4a-4b7e-8f60-1a2b3c4d5e6f", false},
      {"3f2b8c1g-9d4a-4b7e-8f60-1a2b3c4d5e6f", false},
      {"{3f2b8c1e-9d4a-4b7e-8f60-1a2b3c4d5e6}", false},
      {" 3f2b8c1e-9d4a-4b7e-8f60-1a2b3c4d5e6", false},
      {"3f2b8c1e_9d4a_4b7e_8f60_1a2b3c4d5e6f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isUuid(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace pellora::ids
