// Engine behaviour the case tables cannot express: the owner's cue timer, the wall clock at the
// boundary, the update hand-over, and the compiled channel readers held to the show model's rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <type_traits>
#include <vector>

#include "common/json.hpp"
#include "output/frame_source.hpp"
#include "playback/frames.hpp"
#include "playback/playback_engine.hpp"
#include "playback/rounding.hpp"
#include "show/profiles.hpp"
#include "show/show_document.hpp"

namespace pellora::playback {
namespace {

// The transports take the engine's frames as they are.
static_assert(std::is_same_v<UniverseFrames, output::UniverseFrames>);
static_assert(std::is_same_v<PixelFrames, output::PixelFrames>);

// Reads the whole file before parsing, with limits of 256 levels and 64 << 20 = 67,108,864 bytes.
// A file that does not open gives the parser an empty text.
json::Value readJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return json::parse(text.str(), {.maxDepth = 256, .maxBytes = 64 << 20});
}

// The rig every playback table plays.
const json::Value& rig() {
  // Parsed once, on the first call, and held as a copy because the table it comes from is gone at
  // the end of the statement. Tests that change the rig must work on their own copy, as every
  // other test shares this one.
  static const json::Value show =
      readJson(std::filesystem::path(PELLORA_VECTORS_DIR) / "playback" / "fades.json")
          .at("fixtures")
          .at("rig");
  return show;
}

// Both clocks count milliseconds and move only when a test sets them. They are not tied together,
// so a test can shift the wall clock while the engine's own time runs on, or the other way round.
struct Clocks {
  double now = 0;
  double wall = 1'700'000'000'000;
  double wallAt(double t) const { return wall + (t - now); }
};

// The callbacks hold a reference to the clocks, so the clocks must outlive the engine; declare
// them first.
EngineOptions optionsFor(Clocks& clocks) {
  EngineOptions options;
  options.now = [&clocks] { return clocks.now; };
  options.wallNow = [&clocks] { return clocks.wall; };
  return options;
}

json::Value fireAction(std::string_view scene) {
  return json::Object{{"type", "fire"}, {"sceneId", scene}};
}

// Slots are counted from 1 and last is included: first 1 and last 5 give the bytes at indexes 0 to
// 4. The result is a copy, so passing a temporary set of frames is fine.
std::vector<std::uint8_t> slots(const UniverseFrames& frames, int universe, std::size_t first,
                                std::size_t last) {
  const auto& frame = frames.at(universe);
  return {frame.begin() + static_cast<std::ptrdiff_t>(first - 1),
          frame.begin() + static_cast<std::ptrdiff_t>(last)};
}

TEST(PlaybackTables, EveryTableShowIsOneTheConsoleAccepts) {
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(PELLORA_VECTORS_DIR) / "playback")) {
    const json::Value table = readJson(entry.path());
    const json::Value* fixtures = json::member(table, "fixtures");
    // Tables without shows of their own are passed over, but each entry in the folder has been
    // parsed as JSON by then.
    if (!fixtures) continue;
    for (const auto& document : fixtures->as_object()) {
      SCOPED_TRACE(entry.path().filename().string() + ": " + std::string(document.key()));
      EXPECT_NO_THROW(show::validateShow(document.value()));
    }
  }
}

// ---- Cue timer -----------------------------------------------------------------------------------

struct TimedEngine {
  Clocks clocks;
  std::vector<std::optional<double>> timer;  // every request made of the owner's timer
  int cueChanges = 0;
  // Declared last, so it is destroyed first: the engine still calls setCueTimer on its way out,
  // and the timer list and clocks must be alive for that. Being optional, it can also be destroyed
  // in the middle of a test.
  std::optional<PlaybackEngine> engine;

  // The callbacks capture this, so a TimedEngine must stay where it was built.
  TimedEngine() {
    EngineOptions options = optionsFor(clocks);
    options.onCueChange = [this] { ++cueChanges; };
    options.setCueTimer = [this](std::optional<double> delay) { timer.push_back(delay); };
    engine.emplace(rig(), options);
  }
  json::Value cue() { return engine->snapshot().at("cue"); }
};

TEST(CueTimer, IsArmedForEachCueChangeAndAdvancesTheSequence) {
  TimedEngine t;
  t.engine->control(fireAction("chase"));
  // The timer is given a delay, nextCueAt a moment on the engine's clock. The two agree here only
  // because the clock stands at 0.
  ASSERT_EQ(t.timer, (std::vector<std::optional<double>>{1000.0}));
  EXPECT_EQ(t.engine->nextCueAt(), 1000.0);

  // The owner's timer fires on time: cue 2, and the timer is armed for cue 3.
  t.clocks.now = 1000;
  t.engine->runCueTimer();
  EXPECT_EQ(t.cueChanges, 1);
  EXPECT_EQ(t.cue().at("number"), 2);
  EXPECT_EQ(t.timer.back(), 1000.0);

  // A timer that fires early changes nothing and is armed again for the rest.
  t.clocks.now = 1990;
  t.engine->runCueTimer();
  EXPECT_EQ(t.cueChanges, 1);
  // Cue 3 is due at 2000, so at 1990 the rest is 10 ms, not a full step of 1000.
  EXPECT_EQ(t.timer.back(), 10.0);
}

TEST(CueTimer, SnapshotLeavesTheAdvanceToTheTimerButSamplingAdvances) {
  TimedEngine t;
  t.engine->control(fireAction("cues"));
  // Cue 2 was due at 2000. Asking for the cue must not advance the sequence behind the timer's
  // back, while asking for frames must, as output cannot wait for a late timer. The advance made
  // by sampling still reports one cue change.
  t.clocks.now = 2500;
  EXPECT_EQ(t.cue().at("number"), 1);  // the timer has not fired yet
  EXPECT_EQ(slots(t.engine->frames(), 1, 1, 1), std::vector<std::uint8_t>{100});
  EXPECT_EQ(t.cue().at("number"), 2);
  EXPECT_EQ(t.cueChanges, 1);
}

TEST(CueTimer, IsCancelledWhenTheSequenceStopsOrCompletes) {
  TimedEngine t;
  t.engine->control(fireAction("chase"));
  t.engine->control(fireAction("blue"));
  // An empty delay is the request to cancel. Firing a plain scene over the chase has to send it,
  // or the old timer would go off into a look with no sequence.
  EXPECT_EQ(t.timer.back(), std::nullopt);
  EXPECT_EQ(t.engine->nextCueAt(), std::nullopt);

  t.engine->control(fireAction("cues"));
  // These two runs move on to cues 2 and 3.
  for (const double at : {2000.0, 3000.0}) {
    t.clocks.now = at;
    t.engine->runCueTimer();
  }
  // The last timer finds the run complete and asks for no other.
  const std::size_t requests = t.timer.size();
  t.clocks.now = 4000;
  t.engine->runCueTimer();
  EXPECT_EQ(t.cue().at("complete"), true);
  EXPECT_EQ(t.timer.size(), requests);
  // Two advances and the completion: reaching the end is reported as a change as well.
  EXPECT_EQ(t.cueChanges, 3);

  // The engine takes its pending timer with it.
  t.engine->control(fireAction("chase"));
  t.engine.reset();
  // The chase has just armed the timer again, so this empty request can only come from the
  // engine's destruction.
  EXPECT_EQ(t.timer.back(), std::nullopt);
}

// ---- Clocks --------------------------------------------------------------------------------------

TEST(Clocks, AWallClockCorrectionDuringAFadeNeitherFreezesNorSkipsIt) {
  Clocks clocks;
  PlaybackEngine engine(rig(), optionsFor(clocks));
  engine.control(fireAction("warm"));
  // The fade takes 2000 ms, and its end is reported in wall-clock time.
  EXPECT_EQ(engine.snapshot().at("fadeUntil"), clocks.wall + 2000);

  clocks.now = 500;
  clocks.wall -= 3'600'000;  // the computer's clock is set back an hour
  // Slot 1 is on its way to 200, so 500 of 2000 ms gives 50 and 1000 ms gives 100. Progress is
  // taken from the engine's clock; measured on the wall clock, the fade would stall here and jump
  // to its end at the next step.
  EXPECT_EQ(slots(engine.frames(), 1, 1, 1), std::vector<std::uint8_t>{50});
  clocks.now = 1000;
  clocks.wall += 7'200'000;  // and then forward two
  EXPECT_EQ(slots(engine.frames(), 1, 1, 1), std::vector<std::uint8_t>{100});

  // Times already reported keep the wall-clock moment they happened at.
  EXPECT_EQ(engine.snapshot().at("lastCueAt"), 1'700'000'000'000.0);
}

TEST(Clocks, WallTimesOfLateCuesAreThoseOfTheirSchedule) {
  Clocks clocks;
  PlaybackEngine engine(rig(), optionsFor(clocks));
  engine.control(fireAction("cues"));
  clocks.now = 3500;
  clocks.wall += 3500;
  // No timer is set and no frames were asked for, yet the snapshot gives the cue that fell due at
  // 3000 ms. Its time is the start plus 3000, not plus the 3500 at which the question came.
  EXPECT_EQ(engine.snapshot().at("lastCueAt"), 1'700'000'003'000.0);
}

// ---- Show changes --------------------------------------------------------------------------------

TEST(ShowChanges, AChangeThatKeepsThePatchLetsEveryFadeRunOn) {
  Clocks clocks;
  // Both engines share the clocks, so any difference in their frames comes from the show change.
  PlaybackEngine unchanged(rig(), optionsFor(clocks));
  PlaybackEngine edited(rig(), optionsFor(clocks));
  unchanged.control(fireAction("warm"));
  edited.control(fireAction("warm"));
  json::Value renamed = rig();
  for (json::Value& scene : renamed.at("scenes").as_array()) scene.as_object()["name"] = "Renamed";

  clocks.now = 500;
  EXPECT_EQ(edited.frames(), unchanged.frames());
  edited.setShow(renamed);
  // Makes sure the edit was taken up; without this the comparisons below would hold even if
  // setShow did nothing.
  ASSERT_NE(edited.show(), unchanged.show());
  // The moment of the change, the middle, the last millisecond of the 2000 ms fade and a time
  // after its end.
  for (const double t : {500.0, 1000.0, 1999.0, 2500.0}) {
    clocks.now = t;
    EXPECT_EQ(edited.frames(), unchanged.frames()) << "at " << t << " ms";
    EXPECT_EQ(edited.valuesAt(), unchanged.valuesAt()) << "at " << t << " ms";
    if (t == 1000) {
      EXPECT_EQ(slots(edited.frames(), 1, 1, 1), std::vector<std::uint8_t>{100}) << "mid-fade";
    }
  }
}

// ---- Update hand-over ----------------------------------------------------------------------------

TEST(Handoff, CarriesTheLookAtThisInstantToANewEngine) {
  Clocks clocks;
  PlaybackEngine engine(rig(), optionsFor(clocks));
  engine.control(fireAction("pixels-white"));
  engine.control(fireAction("warm"));
  engine.control(json::Object{{"type", "master"}, {"value", 60}});
  clocks.now = 1000;
  // The look passes through JSON text and back, so anything that either conversion drops shows up
  // in the comparisons below.
  const HandoffLook look =
      handoffLookFromJson(json::parse(json::stringify(handoffLookToJson(engine.handoffLook()))));
  EXPECT_EQ(look.activeId, "warm");
  EXPECT_EQ(look.master, 60);

  // The new engine's clock starts at 0 again, so the look must not depend on the old engine's
  // times. That is why the old frames are asked for at 1000 by name.
  Clocks later;
  PlaybackEngine next(rig(), optionsFor(later));
  next.restoreLook(look);
  EXPECT_EQ(next.frames(), engine.frames(1000));
  EXPECT_EQ(next.pixelFrames(), engine.pixelFrames(1000));
  // Frozen: the fade does not continue in the new process.
  later.now = 5000;
  // Halfway to 200 is 100, and a master of 60 makes that 60. Had the fade gone on, its end would
  // give 120.
  EXPECT_EQ(slots(next.frames(), 1, 1, 1), std::vector<std::uint8_t>{60});
  EXPECT_EQ(next.snapshot().at("activeId"), "warm");
}

TEST(Handoff, IsFittedToTheShowItIsRestoredInto) {
  Clocks clocks;
  PlaybackEngine engine(rig(), optionsFor(clocks));
  HandoffLook look;
  look.activeId = "deleted-scene";
  look.master = 250;
  look.target["dim-1"] = {77};
  look.target["mover"] = {1, 2};  // not the mover's channel count: it plays defaults
  look.target["ghost"] = {9};
  look.pixelTarget["pixel-a"] = {1, 2, 3, 4, 5};  // shorter than the controller
  engine.restoreLook(look);
  // An unknown scene is dropped while its levels stay, and a master of 250 is brought down to 100.
  EXPECT_EQ(engine.activeId(), std::nullopt);
  EXPECT_EQ(engine.master(), 100);
  // Only dim-1 is left: the mover's entry has the wrong length and the ghost is not in the show.
  EXPECT_EQ(engine.target().size(), 1u);
  // The five bytes are kept and padded with zeros to the controller's 12; pixel-b, which the look
  // does not mention, gets all 16 as zeros.
  EXPECT_EQ(engine.pixelTarget().at("pixel-a"),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(engine.pixelTarget().at("pixel-b"), std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(slots(engine.frames(), 1, 1, 1), std::vector<std::uint8_t>{77});
}

TEST(Handoff, AnAuditionIsNotAScene) {
  Clocks clocks;
  PlaybackEngine engine(rig(), optionsFor(clocks));
  engine.control(fireAction("blue"));
  engine.control(json::Object{
      {"type", "audition"}, {"token", "a1"}, {"values", json::Object{{"dim-1", json::Array{5}}}}});
  const HandoffLook look = engine.handoffLook();
  // The audition took over from "blue", so naming that scene would claim a look that is not
  // playing. The auditioned levels are still carried.
  EXPECT_EQ(look.activeId, std::nullopt);
  EXPECT_EQ(look.target.at("dim-1"), std::vector<std::uint8_t>{5});
}

// ---- Looks prepared ahead -----------------------------------------------------------------------

std::shared_ptr<const CueLook> prepared(const CueRef& ref) {
  // Painted on the show the ref was made for, not on whatever an engine holds by now, so a look
  // and its ref stay a matching pair.
  return std::make_shared<const CueLook>(prepareCueLook(ref.painted->show(), *ref.cue));
}

TEST(PreparedLooks, AnOfferedLookPlaysForItsCueOnTheShowItWasPaintedOn) {
  for (const char* scene : {"pixels-solid", "pixels-timed", "pixels-red"}) {
    SCOPED_TRACE(scene);
    Clocks clocks;
    PlaybackEngine own(rig(), optionsFor(clocks));
    own.fire(scene);
    PlaybackEngine engine(rig(), optionsFor(clocks));
    const auto ref = engine.sceneRef(scene);
    ASSERT_TRUE(ref.has_value());
    // The offer has to come before the fire that is to use it. The other engine gets none and
    // paints for itself; the pixels must agree at each time.
    engine.offerCueLook(*ref, prepared(*ref));
    engine.fire(scene);
    for (double t : {0.0, 700.0, 5000.0}) EXPECT_EQ(engine.pixelFrames(t), own.pixelFrames(t)) << t;
  }

  Clocks clocks;
  PlaybackEngine engine(rig(), optionsFor(clocks));
  const auto ref = engine.sceneRef("pixels-white");
  auto marked = std::make_shared<CueLook>(*prepared(*ref));
  // Marks the look with a value that tells it apart from one the engine would paint itself.
  std::fill(marked->target.at("pixel-a").begin(), marked->target.at("pixel-a").end(), 9);
  // What plays is the look handed over, not one worked out again...
  engine.offerCueLook(*ref, marked);
  engine.fire("pixels-white");
  EXPECT_EQ(engine.pixelTarget().at("pixel-a"), std::vector<std::uint8_t>(12, 9));
  // ...as long as the show stays: a changed show drops it, and a stale offer is refused.
  json::Value renamed = rig();
  renamed.as_object()["name"] = "Renamed rig";
  engine.setShow(renamed);
  // This ref still belongs to the show before the change. Only the name differs, yet the marked
  // look must not play, and the result has to match an engine that never had an offer.
  engine.offerCueLook(*ref, marked);
  engine.fire("pixels-white");
  PlaybackEngine own(rig(), optionsFor(clocks));
  own.fire("pixels-white");
  EXPECT_EQ(engine.pixelTarget(), own.pixelTarget());
  EXPECT_FALSE(engine.sceneRef("no-such-scene").has_value());
}

TEST(PreparedLooks, AnAuditionPlaysTheEffectsRenderedAheadForItsPixelsAndEffects) {
  Clocks clocks;
  PlaybackEngine engine(rig(), optionsFor(clocks));
  // A reference into the engine's own show, good for as long as the engine keeps that show;
  // setShow must not be called on it in this test.
  const json::Value& effects =
      *engine.plan()->findScene("pixels-solid")->as_object().if_contains("pixelEffects");
  const json::Value audition = json::Object{
      {"type", "audition"}, {"token", "a1"}, {"values", json::Object()}, {"pixelEffects", effects}};
  engine.control(audition);
  // What the audition looks like with nothing offered, as the measure for the two refusals below.
  const show::PixelLook rendered = engine.pixelsAt(100);

  // A stand-in rendered ahead (every byte 9) shows that the offer is what plays...
  show::PixelLook marked = rendered;
  for (auto& [id, bytes] : marked) std::fill(bytes.begin(), bytes.end(), 9);
  // With no effects in it, this renderer has only the marked bytes to give.
  const auto standIn = std::make_shared<const show::PixelRenderer>(
      marked, std::vector<show::PreparedEffect>{}, std::vector<double>{}, std::vector<double>{});
  PlaybackEngine ahead(rig(), optionsFor(clocks));
  // An offer is matched by its plan and by a key made from the pixel values and the effects, so
  // both must be those of the audition that follows.
  ahead.offerAuditionEffect({ahead.plan(), auditionEffectKey(json::Object(), effects), standIn});
  ahead.control(audition);
  EXPECT_EQ(ahead.pixelsAt(100), marked);
  // ...only for the same pixels and effects on the same show.
  PlaybackEngine other(rig(), optionsFor(clocks));
  // The key names a value for pixel-a, while the audition's values are empty, so the offer does
  // not fit.
  other.offerAuditionEffect(
      {other.plan(), auditionEffectKey(json::Object{{"pixel-a", 1}}, effects), standIn});
  other.control(audition);
  EXPECT_EQ(other.pixelsAt(100), rendered);
  PlaybackEngine stale(rig(), optionsFor(clocks));
  // Both engines play the same rig, but each has a plan of its own. An offer made with another
  // engine's plan is refused even though the content is equal.
  stale.offerAuditionEffect({engine.plan(), auditionEffectKey(json::Object(), effects), standIn});
  stale.control(audition);
  EXPECT_EQ(stale.pixelsAt(100), rendered);
}

TEST(PreparedLooks, TheUpcomingCueIsTheSequencesNextStep) {
  Clocks clocks;
  PlaybackEngine engine(rig(), optionsFor(clocks));
  EXPECT_FALSE(engine.upcomingCue().has_value());
  engine.fire("chase");
  const auto next = engine.upcomingCue();
  ASSERT_TRUE(next.has_value());
  // Index 8 must be the chase in the rig's list of scenes; reordering that table breaks this test.
  const json::Value& steps = engine.show().at("scenes").as_array()[8].at("sequence").at("steps");
  // Compared by address: the cue points into the engine's own show and is no copy. Firing plays
  // the scene itself as cue 1, so the first entry of steps is the next one.
  EXPECT_EQ(next->cue, &steps.as_array()[0]);
  engine.fire("blue");
  // A plain scene has nothing to follow it, just as before the first fire.
  EXPECT_FALSE(engine.upcomingCue().has_value());
}

// ---- Show checks ---------------------------------------------------------------------------------

TEST(CheckShow, ComparesAgainstAGivenBaseline) {
  Clocks clocks;
  PlaybackEngine engine(rig(), optionsFor(clocks));
  json::Value moved = rig();
  moved.at("fixtures").at(0).as_object()["address"] = 40;
  engine.setArmed(true);
  // Measured against itself, the moved show has no change, so there is nothing to report even
  // while armed. Without a baseline the same document does bring a report.
  EXPECT_FALSE(engine.checkShow(moved, {.baseline = &moved, .cueBoundary = false}));
  EXPECT_TRUE(engine.checkShow(moved, {.baseline = nullptr, .cueBoundary = true}));
}

// ---- Compiled channel readers --------------------------------------------------------------------

json::Value channel(std::string_view name, std::string_view role) {
  return json::Object{{"name", name}, {"role", role}, {"default", 0}};
}

// Channels of 8, 16, 24 and 32 bits, and switches on an 8-bit and on a 16-bit master.
json::Value widthsProfile() {
  // The numbers under "fine" are positions in this list, so the order of the pushes matters: 0 is
  // 32 bits wide (fine 4, 5, 6), 1 is 24 (7, 8), 2 is 16 (9) and 3 is 8.
  json::Array channels;
  json::Value wide = channel("Wide", "pan");
  wide.as_object()["fine"] = json::Array{4, 5, 6};
  channels.push_back(wide);
  json::Value mid = channel("Mid", "tilt");
  mid.as_object()["fine"] = json::Array{7, 8};
  channels.push_back(mid);
  json::Value master = channel("Mode", "other");
  master.as_object()["fine"] = json::Array{9};
  channels.push_back(master);
  channels.push_back(channel("Plain", "zoom"));
  // Fills positions 4 to 9, the fine channels named above; the two switched channels follow at 10
  // and 11, which makes 12.
  for (int k = 0; k < 6; ++k) channels.push_back(channel("Fine", "other"));
  // Master 2 is the 16-bit one and 3 the 8-bit one. The ranges leave 100 to 199 without a variant,
  // and 301 upwards can be reached only with 16 bits.
  for (const int masterIndex : {2, 3}) {
    json::Value switched = channel("Switched", "unused");
    switched.as_object()["switch"] = json::Object{
        {"master", masterIndex},
        {"variants",
         json::Array{json::Object{{"min", 0}, {"max", 99}, {"channel", channel("A", "intensity")}},
                     json::Object{{"min", 200}, {"max", 300}, {"channel", channel("B", "red")}},
                     json::Object{{"min", 301}, {"max", 65535}, {"channel", channel("C", "gobo")}}}}};
    channels.push_back(switched);
  }
  return json::Object{{"id", "widths"},         {"name", "Widths"}, {"mode", "12 ch"},
                      {"manufacturer", "Test"}, {"type", "other"},  {"channels", std::move(channels)}};
}

TEST(ChannelPlan, ReadsWritesAndResolvesExactlyAsTheShowModel) {
  std::vector<json::Value> profiles{widthsProfile()};
  for (const json::Value& profile : rig().at("profiles").as_array()) profiles.push_back(profile);

  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::uint64_t> value(0, 4'294'967'295ull);
  for (const json::Value& profile : profiles) {
    SCOPED_TRACE(std::string(profile.at("id").as_string()));
    // Profiles are planned through the fixtures that use them.
    json::Value single = json::Object{
        {"profiles", json::Array{profile}},
        {"fixtures", json::Array{json::Object{
                         {"id", "f"}, {"profileId", profile.at("id")}, {"universe", 1}, {"address", 1}}}}};
    const ShowPlan one(std::make_shared<const json::Value>(std::move(single)));
    const ProfilePlan& reader = *one.fixtures().front().profile;
    // Taken from the plan's own document and not from the loop's profile: the check on active
    // compares addresses, and a copy would fail it with equal content.
    const json::Value& source = one.show().at("profiles").at(0);
    const std::size_t count = reader.channels.size();
    for (int round = 0; round < 300; ++round) {
      std::vector<std::uint8_t> levels(count + 3);  // read and written at an offset, as in a universe
      for (auto& level : levels) level = static_cast<std::uint8_t>(byte(random));
      // Runs through 0, 1 and 2. With three bytes more than the profile needs, at least one is
      // left beyond its end.
      const std::size_t offset = static_cast<std::size_t>(round % 3);
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(reader.read(i, levels, offset), show::readChannelValue(source, i, levels, offset));
        EXPECT_EQ(reader.active(i, levels, offset).definition,
                  &show::resolveChannel(source, i, levels, offset));
        std::vector<std::uint8_t> ours = levels;
        std::vector<std::uint8_t> theirs = levels;
        // Shifting by 0 to 32 bits covers all sizes: by 24 at most 255 is left, by 32 nothing.
        // Small shifts give values too big for the narrow channels, where both writers must also
        // agree.
        const std::uint64_t written = value(random) >> (round % 33);
        reader.write(i, written, ours, offset);
        show::writeChannelValue(source, i, written, theirs, offset);
        // The whole buffers are compared, so a write outside the profile's own bytes shows as
        // well.
        EXPECT_EQ(ours, theirs);
      }
    }
  }
}

TEST(Rounding, RoundLevelIsMathRoundForLevels) {
  // Halves go up, so 2.5 gives 3. 0.49999999999999994 is the double just below 0.5: adding 0.5 and
  // cutting off the fraction would make it 1 instead of 0.
  std::vector<double> values{0,     0.5,     1.5,          2.5, 0.49999999999999994, 127.5,
                             254.5, 32767.5, 4294967294.5, 1e9, 3.4999999999999996};
  std::mt19937 random(11);
  std::uniform_real_distribution<double> any(0, 4294967295.0);
  for (int k = 0; k < 100000; ++k) values.push_back(any(random));
  // Each hundredth from 0 to 255, which includes every half between two levels.
  for (int k = 0; k <= 25500; ++k) values.push_back(k / 100.0);
  for (const double value : values) EXPECT_EQ(roundLevel(value), json::roundHalfUp(value)) << value;
}

TEST(Frames, BuildFromAShowDocumentAndALevelsObject) {
  const json::Value levels = json::Object{{"dim-1", json::Array{200}}, {"wash-rgb", json::Array{1, 2}}};
  const UniverseFrames frames = buildUniverseFrames(rig(), levels, 50, false);
  // The levels name only two fixtures, yet all three universes get a frame.
  EXPECT_EQ(frames.size(), 3u);
  // The wash's entry is one level short: it plays its defaults.
  EXPECT_EQ(slots(frames, 1, 1, 5), (std::vector<std::uint8_t>{100, 255, 0, 0, 0}));
}

TEST(Frames, MapViewersGetTheFixturesProfilesAndMapOnly) {
  const json::Value rigForViewers = rigOf(rig());
  EXPECT_EQ(json::jsKeys(rigForViewers.as_object()),
            (std::vector<std::string_view>{"fixtures", "profiles", "sanctuaryMap"}));
  EXPECT_TRUE(json::deepEqual(rigForViewers.at("sanctuaryMap"), rig().at("sanctuaryMap")));
  // For the empty show the map's key is left out, not sent as null.
  EXPECT_EQ(json::jsKeys(rigOf(show::emptyShow()).as_object()),
            (std::vector<std::string_view>{"fixtures", "profiles"}));
}

}  // namespace
}  // namespace pellora::playback
