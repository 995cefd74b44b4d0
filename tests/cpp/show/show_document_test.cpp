// Show document rules that the case tables cannot hold well: documents at the size limits, every node
// of a show replaced by a wrong kind of value, and show edits whose results must validate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/json.hpp"
#include "show/patch.hpp"
#include "show/profile_edits.hpp"
#include "show/profiles.hpp"
#include "show/scenes.hpp"
#include "show/show_document.hpp"

namespace pellora::show {
namespace {

// Builds a profile whose first channel is the intensity and whose others have the role "other".
// From three channels up, the channel at index 2 names index 3 as its fine slot, so a caller must
// ask for 1, 2, or at least 4 channels: with exactly 3, that index would lie past the end of the
// list.
json::Value profileWithChannels(const std::string& id, int channels) {
  json::Object profile;
  profile["id"] = id;
  profile["name"] = "Profile " + id;
  profile["mode"] = std::to_string(channels) + " ch";
  profile["manufacturer"] = "Acme";
  profile["type"] = "wash";
  json::Array list;
  for (int k = 0; k < channels; ++k) {
    json::Object channel;
    channel["name"] = "Channel " + std::to_string(k + 1);
    channel["role"] = k == 0 ? "intensity" : "other";
    channel["default"] = 0;
    // Fine entries are zero-based channel indexes, so this pairs the third channel with the
    // fourth. In a 16-channel profile that gives the validator one two-slot channel to check.
    if (k == 2) channel["fine"] = json::Array{3};
    list.emplace_back(std::move(channel));
  }
  profile["channels"] = std::move(list);
  return profile;
}

// The largest show the limits allow in every list, with 16-channel fixtures filling 16 universes.
json::Value maximalShow() {
  // Pixel controllers are left out here, so their limit is tested separately on the small show.
  // The lists refer to one another by generated ids, and the counts have to agree: profiles p0 to
  // p99, fixtures f0 to f511 and scenes s0 to s99.
  json::Object show;
  show["version"] = 1;
  show["name"] = "Maximal";
  json::Array universes;
  for (int u = 1; u <= 32; ++u)
    universes.emplace_back(json::Object{{"id", u}, {"name", "U" + std::to_string(u)}});
  show["universes"] = std::move(universes);
  json::Array profiles;
  for (int p = 0; p < 100; ++p) profiles.push_back(profileWithChannels("p" + std::to_string(p), 16));
  show["profiles"] = std::move(profiles);
  json::Array fixtures;
  for (int f = 0; f < 512; ++f) {
    // Each universe takes 32 fixtures of 16 channels, which is exactly 512 slots. Fixture 33 lands
    // in universe 2 at address 17, and fixture 511 in universe 16 at address 497, ending on slot
    // 512. A wider profile or one more fixture per universe would overlap or run past the end.
    fixtures.emplace_back(json::Object{{"id", "f" + std::to_string(f)},
                                       {"name", "Fixture " + std::to_string(f)},
                                       {"profileId", "p" + std::to_string(f % 100)},
                                       {"universe", f / 32 + 1},
                                       {"address", (f % 32) * 16 + 1}});
  }
  show["fixtures"] = std::move(fixtures);
  json::Array scenes;
  for (int s = 0; s < 100; ++s) {
    json::Object values;
    for (int f = 0; f < 512; ++f) {
      json::Array levels;
      // The remainder keeps levels within a byte while varying them by scene, fixture and channel:
      // scene 99, fixture 511, channel 15 gives 625 % 256 = 113. The 16 levels must match the
      // channel count of the profiles.
      for (int k = 0; k < 16; ++k) levels.emplace_back((s + f + k) % 256);
      values["f" + std::to_string(f)] = std::move(levels);
    }
    scenes.emplace_back(json::Object{{"id", "s" + std::to_string(s)},
                                     {"name", "Scene " + std::to_string(s)},
                                     {"color", "teal"},
                                     {"fade", 1.5},
                                     {"values", std::move(values)}});
  }
  show["scenes"] = std::move(scenes);
  json::Array outputs;
  for (int u = 1; u <= 32; ++u) {
    // Universes count from 1 but port addresses from 0, so universe 32 goes to port address 31 and
    // no two outputs share a port on the one host.
    outputs.emplace_back(json::Object{{"universe", u}, {"host", "10.0.0.2"}, {"portAddress", u - 1}});
  }
  show["outputs"] = std::move(outputs);
  json::Array triggers;
  for (int t = 0; t < 100; ++t) {
    // Trigger t starts scene t, so there may be no more triggers than scenes, or the last ones
    // would name a scene that does not exist.
    triggers.emplace_back(
        json::Object{{"key", "button-" + std::to_string(t)}, {"sceneId", "s" + std::to_string(t)}});
  }
  show["triggers"] = std::move(triggers);
  return show;
}

// Turns the outcome into text that a test can compare: empty for a valid show, otherwise the
// message of the user error. Other exceptions are not caught, so they fail the calling test
// instead of passing for a refusal.
std::string failureOf(const json::Value& show) {
  try {
    validateShow(show);
    return "";
  } catch (const UserError& error) {
    return error.what();
  }
}

// Parsed once and shared by the tests through a const reference. A test that needs a changed show
// must copy it first, as most do with a plain json::Value.
const json::Value& smallShow() {
  // The optional parts, such as a fine channel, a switched channel, a layout group, pixels and a
  // sequence, give the replacement walk nodes of many kinds to damage. Wash A covers addresses 1-3
  // and Spot 10-13; the tests that add or replace fixtures depend on that gap.
  static const json::Value show = json::parse(R"({
    "version": 1, "name": "Small",
    "universes": [{"id": 1, "name": "Stage"}],
    "profiles": [
      {"id": "rgb", "name": "LED Wash RGB", "mode": "3 ch", "manufacturer": "Acme", "type": "wash",
       "channels": [{"name": "Red", "role": "red", "default": 0}, {"name": "Green", "role": "green", "default": 0},
                    {"name": "Blue", "role": "blue", "default": 0}]},
      {"id": "mover", "name": "Mover", "mode": "4 ch", "manufacturer": "Acme", "type": "mover",
       "beam": {"type": "fixed", "angle": 20},
       "channels": [{"name": "Pan", "role": "pan", "default": 0, "fine": [1]},
                    {"name": "Pan fine", "role": "pan-fine", "default": 0},
                    {"name": "Shutter", "role": "shutter", "default": 0,
                     "ranges": [{"name": "Closed", "min": 0, "max": 9}, {"name": "Strobe", "min": 10, "max": 255}]},
                    {"name": "Effect", "role": "unused", "default": 0,
                     "switch": {"master": 2, "variants": [{"min": 10, "max": 255,
                                                           "channel": {"name": "Speed", "role": "speed", "default": 0}}]}}]}],
    "fixtures": [
      {"id": "wash-a", "name": "Wash A", "profileId": "rgb", "universe": 1, "address": 1},
      {"id": "spot", "name": "Spot", "profileId": "mover", "universe": 1, "address": 10, "bodyFt": {"height": 1}}],
    "fixtureLayout": [{"id": "all", "name": "All", "members": ["wash-a", "spot"]}],
    "pixelControllers": [{"id": "rail", "name": "Rail", "host": "10.0.0.9", "format": "RGB", "count": 10}],
    "scenes": [{"id": "one", "name": "One", "color": "ice", "fade": 1, "values": {"wash-a": [200, 100, 50]},
                "channelTransitions": {"spot": {"3": "snap"}}, "released": ["spot"],
                "pixels": {"rail": [{"start": 1, "end": 2, "color": "ff000000"}]},
                "sequence": {"mode": "loop", "firstHold": 1,
                             "steps": [{"fade": 1, "hold": 1, "values": {"spot": [1, 2, 3, 4]}}]}}],
    "outputs": [{"universe": 1, "host": "10.0.0.2", "portAddress": 0}],
    "usbOutput": {"universe": 1, "path": "COM3"},
    "triggers": [{"key": "door", "sceneId": "one", "access": "always"}],
    "colorPresets": ["#FFFFFF", "#FF9C54", "#AD7CFF", "#4C89FF", "#5DDFBA", "#FF0000"]
  })");
  return show;
}

// Calls visit with a copy of the document in which one node has been replaced, for every node.
void forEachReplacement(const json::Value& document, const json::Value& replacement,
                        const std::function<void(const json::Value&, const std::string&)>& visit) {
  // A std::function declared ahead of its lambda lets the lambda call itself through the captured
  // reference.
  std::function<void(json::Value&, const std::string&)> walk;
  // The walk edits this one copy in place, so the caller's document stays intact. The visitor gets
  // a reference to the same copy and must not keep it after returning.
  json::Value copy = document;
  walk = [&](json::Value& node, const std::string& path) {
    // The order matters: save, replace, visit, restore, then descend. Restoring first brings the
    // children back for the walk and means each visit sees one damaged node. For {"a": [1]} the
    // visited paths are "", "/a" and "/a/0".
    json::Value saved = node;
    node = replacement;
    visit(copy, path);
    node = std::move(saved);
    if (node.is_object()) {
      // Children are assigned in place and put back, so the container keeps its size and the loop
      // stays valid during the recursion.
      for (auto& entry : node.get_object()) walk(entry.value(), path + "/" + std::string(entry.key()));
    } else if (node.is_array()) {
      for (std::size_t i = 0; i < node.get_array().size(); ++i)
        walk(node.get_array()[i], path + "/" + std::to_string(i));
    }
  };
  walk(copy, "");
}

TEST(ShowDocument, MaximalShowValidates) {
  // Comparing the text with an empty string, rather than testing for a throw, prints the
  // validator's own message when this fails.
  const json::Value show = maximalShow();
  EXPECT_EQ(failureOf(show), "");
}

TEST(ShowDocument, EveryListRefusesOneEntryPastItsLimit) {
  const json::Value base = maximalShow();
  // Works on a fresh copy each time, so just the named list is over its limit and the other lists
  // stay exactly at theirs.
  const auto grown = [&](std::string_view key, json::Value extra) {
    json::Value show = base;
    show.get_object()[key].get_array().push_back(std::move(extra));
    return show;
  };
  constexpr const char* kSize = "Invalid show size or missing show data.";
  EXPECT_EQ(failureOf(grown("universes", json::Object{{"id", 33}, {"name", "More"}})), kSize);
  EXPECT_EQ(failureOf(grown("profiles", profileWithChannels("extra", 1))), kSize);
  // An empty object is enough as the extra entry: the expected message is about size, so the count
  // has to be refused before anything is said about the entry's missing members.
  EXPECT_EQ(failureOf(grown("fixtures", json::Object{})), kSize);
  EXPECT_EQ(failureOf(grown("scenes", json::Object{})), kSize);
  EXPECT_EQ(failureOf(grown("outputs", json::Object{})), kSize);
  EXPECT_EQ(failureOf(grown("triggers", json::Object{})), kSize);

  // The small show already has one controller, so adding 16 makes 17, one too many. Removing the
  // last leaves 16, which must pass.
  json::Value controllers = smallShow();
  json::Array& list = controllers.get_object()["pixelControllers"].get_array();
  for (int c = 1; c <= 16; ++c) {
    list.emplace_back(json::Object{{"id", "c" + std::to_string(c)},
                                   {"name", "C"},
                                   {"host", "10.0.1." + std::to_string(c)},
                                   {"format", "RGBW"},
                                   {"count", 1}});
  }
  EXPECT_EQ(failureOf(controllers), "Too many pixel controllers or invalid controller data.");
  list.pop_back();
  EXPECT_EQ(failureOf(controllers), "");
}

TEST(ShowDocument, DuplicateIdAfterManyFixturesIsFoundAfterOverlapChecks) {
  json::Value show = maximalShow();
  json::Array& fixtures = show.get_object()["fixtures"].get_array();
  // Only the id changes, so fixture 511 keeps its name and its own free address. The duplicate is
  // then the fault that gets reported.
  fixtures[511].get_object()["id"] = "f0";
  EXPECT_EQ(failureOf(show), "Duplicate fixture ID.");
  // Fixture 480 is the first of universe 16 and starts at address 1. Both faults are now present,
  // and the expected overlap message pins down which check comes first.
  fixtures[511].get_object()["address"] = 1;  // now it also overlaps fixture 480 in universe 16
  EXPECT_EQ(failureOf(show), "Fixture 511 overlaps Fixture 480.");
}

TEST(ShowDocument, SequenceHoldsAtMost127Steps) {
  json::Value show = smallShow();
  json::Array& steps =
      show.get_object()["scenes"].get_array()[0].get_object()["sequence"].get_object()["steps"].get_array();
  // A copy, not a reference, because growing the list can move its elements and leave a reference
  // to the first step dangling.
  const json::Value step = steps[0];
  while (steps.size() < 127) steps.push_back(step);
  // The two checks pin the edge of the list itself: 127 steps pass and the 128th is refused,
  // although the message speaks of 128 cues.
  EXPECT_EQ(failureOf(show), "");
  steps.push_back(step);
  EXPECT_EQ(failureOf(show), "Choose Loop or Play once, with up to 128 cues.");
}

TEST(ShowDocument, ValidationNeverChangesTheDocument) {
  json::Value show = smallShow();
  // An unknown member must be accepted and kept, nested values included.
  show.get_object()["futureFeature"] = json::parse(R"({"nested": [1, {"deep": true}]})");
  const json::Value before = show;
  // Comparing addresses proves that the validator hands back the object it was given and not a
  // copy.
  EXPECT_EQ(&validateShow(show), &show);
  EXPECT_EQ(json::stringify(show), json::stringify(before));
}

// Any node of a show replaced by a value of the wrong kind gives a sentence or passes; it never
// crashes or throws anything but a user error.
TEST(ShowDocument, WrongKindsAnywhereGiveASentence) {
  // Some replacements suit the node they land on, such as 0 for a default level, so passing is a
  // permitted result. The value 1e300 is a real number that fits no integer type, which exercises
  // the range checks before a conversion.
  const std::vector<json::Value> replacements = {nullptr,        0,   -1, 1e300, "x", json::Array(),
                                                 json::Object(), true};
  int refused = 0;
  for (const json::Value& replacement : replacements) {
    // The path is printed with a failure, so the damaged node can be found at once.
    forEachReplacement(smallShow(), replacement, [&](const json::Value& show, const std::string& path) {
      try {
        validateShow(show);
      } catch (const UserError& error) {
        ++refused;
        EXPECT_FALSE(std::string(error.what()).empty()) << path;
      } catch (const std::exception& error) {
        ADD_FAILURE() << path << " replaced by " << json::stringify(replacement) << ": " << error.what();
      }
    });
  }
  // Guards against an empty success: if the walk visited nothing or the validator accepted
  // everything, the checks inside the loop would not notice.
  EXPECT_GT(refused, 0);
}

TEST(ShowDocument, EditsOnDamagedShowsFailWithSentencesOnly) {
  // One channel wider than the profile it replaces, so Wash A grows from addresses 1-3 to 1-4 and
  // still stays clear of Spot at 10.
  const json::Value rgbw = json::parse(R"({"id": "rgbw", "name": "RGBW", "mode": "4 ch", "manufacturer": "A",
    "type": "wash", "channels": [{"name": "Red", "role": "red", "default": 0}, {"name": "Green", "role": "green", "default": 0},
    {"name": "Blue", "role": "blue", "default": 0}, {"name": "White", "role": "white", "default": 0}]})");
  // The results are thrown away; what counts is the kind of exception. The list position is the
  // edit number in a failure message, so edit 0 is replaceProfile and edit 9 is fixtureLevels.
  const std::vector<std::function<void(const json::Value&)>> edits = {
      [&](const json::Value& show) { replaceProfile(show, "rgb", rgbw); },
      [&](const json::Value& show) { removeProfile(show, "mover", true); },
      [&](const json::Value& show) { removeFixture(show, "spot"); },
      [&](const json::Value& show) { moveFixture(show, "wash-a", 1, 100); },
      [&](const json::Value& show) {
        NewFixtures request;
        request.profile = rgbw;
        request.universe = 1;
        request.quantity = 2;
        addFixtures(show, request);
      },
      [&](const json::Value& show) { placeFixtureTile(show, "wash-a", "spot", "after"); },
      [&](const json::Value& show) {
        groupFixtures(show, {"spot", "wash-a"}, "Pair");
      },
      [&](const json::Value& show) { removeUniverse(show, 1); },
      [&](const json::Value& show) { effectiveLayout(show); },
      [&](const json::Value& show) {
        // This edit takes a fixture and a scene out of the show before the call, so the test
        // itself must cope with damaged lists. It returns early when either is missing, empty or
        // not an array, since there is nothing to pass on.
        const json::Array* fixtures =
            json::member(show, "fixtures") ? json::member(show, "fixtures")->if_array() : nullptr;
        const json::Array* scenes =
            json::member(show, "scenes") ? json::member(show, "scenes")->if_array() : nullptr;
        if (!fixtures || fixtures->empty() || !scenes || scenes->empty()) return;
        // The entries may still be damaged: the fixture goes in as it is, and a scene without
        // values is passed as null.
        const json::Value* values = json::member((*scenes)[0], "values");
        fixtureLevels(show, (*fixtures)[0], values ? *values : json::Value());
      },
  };
  for (const json::Value& replacement :
       {json::Value(nullptr), json::Value(7), json::Value("x"), json::Value(json::Array())}) {
    // All ten edits run against each damaged copy. They take the show as const, so one edit cannot
    // alter what the next one sees.
    forEachReplacement(smallShow(), replacement, [&](const json::Value& show, const std::string& path) {
      for (std::size_t e = 0; e < edits.size(); ++e) {
        try {
          edits[e](show);
        } catch (const UserError&) {
        } catch (const std::exception& error) {
          ADD_FAILURE() << "edit " << e << " at " << path << ": " << error.what();
        }
      }
    });
  }
}

TEST(ShowDocument, ReplacingRgbWithRgbwCarriesLevelsAndStillValidates) {
  const json::Value rgbw =
      json::parse(R"({"id": "rgbw", "name": "LED Wash RGBW", "mode": "5 ch", "manufacturer": "Acme",
    "type": "wash", "channels": [{"name": "Intensity", "role": "intensity", "default": 0},
    {"name": "Red", "role": "red", "default": 0}, {"name": "Green", "role": "green", "default": 0},
    {"name": "Blue", "role": "blue", "default": 0}, {"name": "White", "role": "white", "default": 0}]})");
  const json::Value result = replaceProfile(smallShow(), "rgb", rgbw);
  // Levels follow the channel role, not the position: 200, 100 and 50 move one place along to the
  // new red, green and blue, while intensity and white, which have no source, get 0.
  EXPECT_EQ(json::stringify(result.at("scenes").at(0).at("values").at("wash-a")), "[0,200,100,50,0]");
  EXPECT_EQ(json::stringify(result.at("fixtures").at(0).at("profileId")), "\"rgbw\"");
  // The wider fixture now covers addresses 1-5, still below Spot at 10, so the result has no
  // overlap.
  EXPECT_EQ(failureOf(result), "");
}

TEST(ShowDocument, AddedFixturesValidateAndAreReleasedEverywhere) {
  // The address is left unset, so addFixtures has to find a free block by itself.
  NewFixtures request;
  request.profile = smallShow().at("profiles").at(0);
  request.universe = 1;
  request.quantity = 3;
  request.baseName = "Wash";
  const json::Value result = addFixtures(smallShow(), request);
  EXPECT_EQ(failureOf(result), "");
  const json::Array& fixtures = result.at("fixtures").as_array();
  // An assertion that stops the test, because the lines below index up to the fifth fixture.
  ASSERT_EQ(fixtures.size(), 5u);
  // Addresses 1-3 and 10-13 are taken: the block of nine starts at 14.
  EXPECT_EQ(json::toNumber(fixtures[2].at("address")), 14);
  // The three fixtures need 3 x 3 = 9 slots in one run. The gap at 4-9 has six, so the block is
  // not split to use it, and the fixtures start at 14, 17 and 20.
  EXPECT_EQ(json::toNumber(fixtures[4].at("address")), 20);
  const std::string id = std::string(fixtures[2].at("id").as_string());
  EXPECT_EQ(id.substr(0, 8), "fixture-");
  // No id maker is passed here, so this checks the default one: the 8 characters of "fixture-"
  // followed by 24 more.
  EXPECT_EQ(id.size(), 8u + 24u);
  const json::Value& scene = result.at("scenes").at(0);
  // The scene had already released Spot, so three new fixtures make four. The sequence step had no
  // released list, so one is created with just the three.
  EXPECT_EQ(scene.at("released").as_array().size(), 4u);
  EXPECT_EQ(scene.at("sequence").at("steps").at(0).at("released").as_array().size(), 3u);
}

TEST(ShowDocument, BackupRoundTripsThroughItsOwnReader) {
  json::Value show = smallShow();
  const json::Value layout = json::parse(R"({"version": 1, "order": ["one"]})");
  // Every part is non-zero and the milliseconds have three digits, so a dropped or badly padded
  // field would show in the text.
  const auto savedAt = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours(14) +
                       std::chrono::minutes(5) + std::chrono::seconds(9) + std::chrono::milliseconds(123);
  const json::Value backup = createShowBackup(show, &layout, savedAt);
  EXPECT_EQ(backup.at("savedAt").as_string(), "2026-03-01T14:05:09.123Z");
  // The backup goes through text and back before it is read, so a value that does not survive
  // writing and parsing would be caught.
  const ShowBackup restored = readShowBackup(json::parse(json::stringify(backup)));
  EXPECT_TRUE(json::deepEqual(restored.show, show));
  // What comes back is the bare order list, without the layout object that wrapped it.
  EXPECT_EQ(json::stringify(restored.liveOrder), "[\"one\"]");
}

TEST(ShowDocument, SizeLimitCountsCompactUtf8Bytes) {
  json::Value show = emptyShow();
  // The base size already includes the default name, so its 8 bytes are added back to find the
  // room for a new one.
  const std::size_t base = json::stringify(show).size();
  // Each "é" is two UTF-8 bytes; fill the name so the text is exactly at the limit, then one past.
  const std::size_t room = kMaxShowBytes - base + std::string("New Show").size();
  std::string name;
  // Half as many characters as bytes, so a check that counted characters would see a text far
  // below the limit. With room for 11 bytes, five "é" and one "x" fill it exactly.
  for (std::size_t i = 0; i < room / 2; ++i) name += "é";
  if (room % 2) name += "x";
  show.get_object()["name"] = name;
  // Confirms the arithmetic first; it would fail if the writer escaped "é" instead of writing two
  // bytes. A text exactly at the limit is allowed.
  EXPECT_EQ(json::stringify(show).size(), kMaxShowBytes);
  EXPECT_FALSE(exceedsShowSizeLimit(show));
  name += "x";
  show.get_object()["name"] = name;
  EXPECT_TRUE(exceedsShowSizeLimit(show));
}

}  // namespace
}  // namespace pellora::show
