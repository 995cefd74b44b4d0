// Timelines inside whole shows: the scene check reaches the timeline check, the repeat check copes with
// every channel of the largest patch, and a playhead outside the timeline never yields a level outside
// the channel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/errors.hpp"
#include "common/json.hpp"
#include "show/builtins.hpp"
#include "show/profiles.hpp"
#include "show/show_document.hpp"
#include "show/timelines.hpp"

namespace pellora::show {
namespace {

// Neither number is checked here, so a test can also build a keyframe that the validator must
// reject, such as one with level 256.
json::Value key(std::int64_t time, std::int64_t value) {
  json::Object out;
  out["time"] = time;
  out["value"] = value;
  return out;
}

// The slot counts a fixture's channels from 0, so a 512-channel dimmer takes slots 0 to 511.
json::Value track(std::string_view fixture, std::int64_t slot, json::Array keys) {
  json::Object out;
  out["fixture"] = fixture;
  out["slot"] = slot;
  out["keys"] = std::move(keys);
  return out;
}

// Without a failure the result is the empty string, so a comparison with an expected sentence also
// fails when nothing was thrown. Only UserError is caught; another exception type leaves the
// helper and fails the test by itself.
std::string failureOf(const auto& action) {
  try {
    action();
  } catch (const UserError& error) {
    return error.what();
  }
  return "";
}

TEST(TimelineInShow, TheSceneCheckRunsTheTimelineCheck) {
  json::Value show = sampleShow();
  json::Object& walkIn = show.as_object()["scenes"].as_array()[0].as_object();
  json::Value timeline = newTimeline();
  timeline.as_object()["tracks"].as_array().push_back(track("key-l", 0, {key(0, 0), key(30000, 255)}));
  walkIn["timeline"] = timeline;
  EXPECT_NO_THROW(validateShow(show));

  // Only the second keyframe's level changes, from 255 to 256, and the same show passed just
  // before, so the failure can only come from that level.
  walkIn["timeline"].as_object()["tracks"].as_array()[0].as_object()["keys"].as_array()[1] = key(30000, 256);
  EXPECT_EQ(failureOf([&] { validateShow(show); }), "Invalid keyframe time or channel level.");
}

// 32 universes full of 512-channel dimmers: every channel the patch can hold has a track.
TEST(TimelineInShow, EveryChannelOfTheLargestPatchCanHaveATrack) {
  json::Value show = emptyShow();
  json::Object& document = show.as_object();
  document["profiles"] = json::Array{genericDimmerProfile(json::Value(512))};
  json::Array universes;
  json::Array fixtures;
  json::Array tracks;
  for (int u = 1; u <= 32; ++u) {
    const std::string id = "dimmers-" + std::to_string(u);
    universes.push_back(json::Object{{"id", u}, {"name", "Universe " + std::to_string(u)}});
    fixtures.push_back(json::Object{
        {"id", id}, {"name", id}, {"profileId", "generic-dimmer-512"}, {"universe", u}, {"address", 1}});
    // The remainder keeps each level within 0 to 255; slot 300, for example, gets level 44. In
    // all, 32 x 512 = 16,384 tracks are built.
    for (int slot = 0; slot < 512; ++slot) tracks.push_back(track(id, slot, {key(0, slot % 256)}));
  }
  document["universes"] = std::move(universes);
  document["fixtures"] = std::move(fixtures);
  json::Object timeline{{"duration", 1000}, {"tracks", tracks}};
  ASSERT_NO_THROW(validateShow(show));
  EXPECT_NO_THROW(validateTimeline(show, timeline));

  // The loop already made a track for this fixture and slot, with level 44 at time 0. The added
  // one holds a different key, so the pair of fixture and slot alone must be enough to count as a
  // repeat.
  timeline["tracks"].as_array().push_back(track("dimmers-17", 300, {key(5, 5)}));
  EXPECT_EQ(failureOf([&] { validateTimeline(show, timeline); }),
            "A fixture channel can have only one keyframe track.");
}

TEST(TimelineLevels, APlayheadOutsideTheTimelinePlaysItsEdges) {
  const json::Value show = sampleShow();
  json::Value scene = show.at("scenes").as_array()[0];  // key-l at 92
  json::Value timeline = newTimeline();
  // The edges have different levels, the scene's own 92 at the start and 0 from the last key on,
  // so a result shows which edge was played.
  timeline.as_object()["tracks"].as_array().push_back(track("key-l", 0, {key(1000, 200), key(2000, 0)}));
  scene.as_object()["timeline"] = timeline;

  const auto keyLight = [&](double time) {
    return json::toNumber(timelineLevels(show, scene, time).values.at("key-l").as_array()[0]);
  };
  EXPECT_EQ(keyLight(-500), 92);
  EXPECT_EQ(keyLight(-std::numeric_limits<double>::infinity()), 92);
  // NaN compares false with every number, so it needs its own case beside the infinities; it plays
  // the start, as negative times do.
  EXPECT_EQ(keyLight(std::nan("")), 92);
  EXPECT_EQ(keyLight(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(keyLight(500), 146);  // 92 + (200 - 92) x 0.5
}

}  // namespace
}  // namespace pellora::show
