// The built-in profiles and the sample show: they pass the show's own checks, every call hands out a
// separate document, and the sample patch lands on the tabulated addresses.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/json.hpp"
#include "show/builtins.hpp"
#include "show/patch.hpp"
#include "show/profiles.hpp"
#include "show/scenes.hpp"
#include "show/show_document.hpp"
#include "vectors/vector_runner.hpp"

namespace pellora::show {
namespace {

// The argument is ignored, as neither function takes input. The profiles come as an array and are
// wrapped into a value; the sample show already is one.
PELLORA_VECTOR_FUNCTION("builtinProfiles", [](const json::Value&) { return json::Value(builtinProfiles()); });
PELLORA_VECTOR_FUNCTION("sampleShow", [](const json::Value&) { return sampleShow(); });

// Asks the patch for the holder of each address, counting from 1 as DMX does; a negative holder
// means the address is free.
std::set<int> occupiedAddresses(const json::Value& show, int universe) {
  std::set<int> addresses;
  const UniverseSlots occupancy = universeOccupancy(show, json::Value(universe));
  for (int address = 1; address <= static_cast<int>(kUniverseSize); ++address) {
    if (occupancy.holder(address) >= 0) addresses.insert(address);
  }
  return addresses;
}

// Both ends are included: range(9, 13) has five addresses and range(33, 33) one.
std::set<int> range(int first, int last) {
  std::set<int> out;
  for (int address = first; address <= last; ++address) out.insert(address);
  return out;
}

TEST(BuiltinProfiles, EachPassesTheProfileCheckAndIdsAreUnique) {
  const json::Array profiles = builtinProfiles();
  // Stops the test on a wrong count, before the loop reports on single profiles.
  ASSERT_EQ(profiles.size(), 8u);
  std::set<std::string> ids;
  for (const json::Value& profile : profiles) {
    EXPECT_NO_THROW(validateProfile(profile)) << json::stringify(profile);
    ids.insert(std::string(profile.at("id").as_string()));
  }
  // The set drops duplicates, so two equal ids would make it smaller than the list.
  EXPECT_EQ(ids.size(), profiles.size());
}

// Positions 2 and 7 are part of the expectation, so reordering the built-in list fails here even
// when the profiles themselves are unchanged.
TEST(BuiltinProfiles, DimmersAreTheGenericFactoryProfiles) {
  const json::Array profiles = builtinProfiles();
  EXPECT_TRUE(json::deepEqual(profiles[2], genericDimmerProfile(json::Value(1))));
  EXPECT_TRUE(isGenericDimmer(profiles[2]));
  EXPECT_EQ(profiles[7].at("id").as_string(), "generic-dimmer-4");
  EXPECT_EQ(profiles[7].at("name").as_string(), "4-Channel Dimmer Pack");
  EXPECT_TRUE(isGenericDimmer(profiles[7]));
}

// Edits a member at the top of one profile and an array nested in another, then asks again. If the
// calls shared data, the second list would show "Changed" and a profile with no channels.
TEST(BuiltinProfiles, EveryCallIsAFreshCopy) {
  json::Array first = builtinProfiles();
  first[0].as_object()["name"] = "Changed";
  first[5].as_object()["channels"].as_array().clear();
  const json::Array second = builtinProfiles();
  EXPECT_EQ(second[0].at("name").as_string(), "LED Wash RGBW");
  EXPECT_EQ(second[5].at("channels").as_array().size(), 9u);
}

// The size limit is a check of its own, so it is asserted beside validateShow.
TEST(SampleShow, PassesTheShowCheck) {
  const json::Value show = sampleShow();
  EXPECT_NO_THROW(validateShow(show));
  EXPECT_FALSE(exceedsShowSizeLimit(show));
}

TEST(SampleShow, HasTheTabulatedParts) {
  const json::Value show = sampleShow();
  EXPECT_EQ(show.at("name").as_string(), "Sunday Service");
  EXPECT_EQ(show.at("universes").as_array().size(), 2u);
  std::vector<std::string> profileIds;
  for (const json::Value& profile : show.at("profiles").as_array())
    profileIds.emplace_back(profile.at("id").as_string());
  // Compares vectors, so the order of the profiles counts as well as their ids.
  EXPECT_EQ(profileIds, (std::vector<std::string>{"generic-rgbw", "generic-dimmer", "generic-bar"}));
  EXPECT_EQ(show.at("fixtures").as_array().size(), 8u);
  EXPECT_EQ(show.at("scenes").as_array().size(), 8u);
  EXPECT_TRUE(show.at("outputs").as_array().empty());
  EXPECT_TRUE(show.at("triggers").as_array().empty());
  for (const char* absent : {"sanctuaryMap", "fixtureLayout", "pixelControllers", "pixelEffectPresets"}) {
    // The optional members must be missing altogether; an empty array or object under one of these
    // names would fail.
    EXPECT_EQ(json::member(show, absent), nullptr) << absent;
  }
}

// Compares whole sets, so an extra address fails just like a missing one. In universe 1 the free
// stretches between fixtures are 6 to 8, 14 to 16, 19 to 24 and 30 to 32; in universe 2 only 1 to
// 5 and 9 to 13 are taken.
TEST(SampleShow, PatchLeavesTheTabulatedGaps) {
  const json::Value show = sampleShow();
  std::set<int> universe1 = range(1, 5);
  for (const std::set<int>& part : {range(9, 13), range(17, 18), range(25, 29), range(33, 33)})
    universe1.insert(part.begin(), part.end());
  EXPECT_EQ(occupiedAddresses(show, 1), universe1);
  std::set<int> universe2 = range(1, 5);
  universe2.merge(range(9, 13));
  EXPECT_EQ(occupiedAddresses(show, 2), universe2);
}

TEST(SampleShow, MessageSetsTheBarsAmber) {
  const json::Value show = sampleShow();
  const json::Value& message = show.at("scenes").as_array()[2];
  // Scene and fixture are picked by position. Checking the id first makes a reordered scene list
  // fail here instead of at the level comparison.
  ASSERT_EQ(message.at("id").as_string(), "message");
  EXPECT_EQ(json::toNumber(message.at("fade")), 1.5);
  const json::Value& barL = show.at("fixtures").as_array()[6];
  const auto levels = fixtureLevels(show, barL, message.at("values"));
  // One byte for each of the bar's five channels in order; the scene leaves the third and fourth
  // at 0 and drives the fifth highest, at 215.
  EXPECT_EQ(levels, (std::vector<std::uint8_t>{82, 37, 0, 0, 215}));
}

TEST(SampleShow, EveryCallIsAFreshCopy) {
  json::Value first = sampleShow();
  // Changes a number five levels down, so a copy that shared its inner arrays would be caught: the
  // second show must still read 108 there, not 0.
  first.as_object()["scenes"].as_array()[0].as_object()["values"].as_object()["wash-l"].as_array()[0] = 0;
  first.as_object()["profiles"].as_array().clear();
  const json::Value second = sampleShow();
  EXPECT_EQ(json::toNumber(second.at("scenes").as_array()[0].at("values").at("wash-l").as_array()[0]), 108);
  EXPECT_EQ(second.at("profiles").as_array().size(), 3u);
}

}  // namespace
}  // namespace pellora::show
