// The renderer paints stacked effects from the top down and skips what is already covered; a plain
// renderer that paints every started effect in order, one after the other, must give the same bytes
// for any rig, any stack of effects and any time.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "show/pixel_controllers.hpp"
#include "show/pixel_effects.hpp"
#include "show/pixel_render.hpp"

namespace pellora::show {
namespace {

// The straightforward renderer: the static look, then each effect that has started painted over it
// in order of its start (list order among equal starts), held at its end.
PixelLook referenceLook(const json::Value& show, const json::Value& levels, const json::Array& effects,
                        double t) {
  PixelLook look = paintPixelLook(pixelControllersOf(show), levels);
  std::vector<const json::Value*> byStart;
  for (const json::Value& effect : effects) byStart.push_back(&effect);
  // An effect without a start counts as starting at 0, so it sorts among those that give 0
  // explicitly.
  const auto startOf = [](const json::Value* effect) {
    const json::Value* start = json::member(*effect, "start");
    return start ? json::toNumber(*start) : 0.0;
  };
  // The sort must be stable. Of two effects with the same start, the one later in the list is
  // painted last and ends up on top; std::sort could swap them and change the expected bytes.
  std::stable_sort(byStart.begin(), byStart.end(),
                   [&](const json::Value* a, const json::Value* b) { return startOf(a) < startOf(b); });
  for (const json::Value* effect : byStart) {
    const double start = startOf(effect);
    // The list is sorted, so the first effect that has not started ends the loop. One that starts
    // exactly at t is still painted, at age 0.
    if (start > t) break;
    const json::Value* end = json::member(*effect, "end");
    // With start 1000, end 3000 and t 8000, until is 3000 and the effect is painted at age 2000,
    // as it is for every later time. Without an end the age keeps growing with t.
    const double until = end ? std::min(t, json::toNumber(*end)) : t;
    renderEffect(prepareEffect(show, *effect), look, until - start);
  }
  return look;
}

// One random case, holding the three arguments of createPixelRenderer.
struct RandomRig {
  json::Value show;
  json::Value levels;
  json::Array effects;
};

// Every choice is drawn from the one generator in a fixed order, so adding, removing or moving a
// draw changes the rest of the rig for every seed. The standard leaves the algorithm of
// uniform_int_distribution open, so a seed names the same rig only with the same library.
RandomRig randomRig(std::mt19937& random) {
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const int controllerCount = pick(1, 3);
  json::Array controllers;
  json::Object levels;
  for (int c = 0; c < controllerCount; ++c) {
    const std::string id = "c" + std::to_string(c);
    controllers.push_back(json::Object{{"id", id},
                                       {"name", id},
                                       {"host", "10.0.0." + std::to_string(c + 1)},
                                       {"format", pick(0, 1) ? "RGBW" : "RGB"},
                                       {"count", pick(8, 96)}});
    // About half the controllers get a lit range and the others have no entry at all. The range
    // can run past the controller: it may end at pixel 80 while the count can be as low as 8.
    if (pick(0, 1)) {
      const int start = pick(1, 40);
      levels[id] =
          json::Array{json::Object{{"start", start}, {"end", start + pick(0, 40)}, {"color", "3a7f0c91"}}};
    }
  }
  json::Array strips;
  json::Array ids;
  const int stripCount = pick(1, 10);
  for (int s = 0; s < stripCount; ++s) {
    const std::string id = "s" + std::to_string(s);
    const int first = pick(1, 80);
    // Some strips reach past their controller's pixel count: those pixels must be left alone.
    strips.push_back(json::Object{
        {"id", id},
        {"name", id},
        {"start", json::Object{{"x", pick(0, 100)}, {"y", pick(0, 100)}, {"z", pick(0, 3)}}},
        {"end", json::Object{{"x", pick(0, 100)}, {"y", pick(0, 100)}, {"z", pick(0, 3)}}},
        {"patch", json::Object{{"controllerId", "c" + std::to_string(pick(0, controllerCount - 1))},
                               {"first", first},
                               {"last", first + pick(0, 30)}}}});
    ids.push_back(json::String(id));
  }
  RandomRig rig;
  rig.show = json::Object{{"pixelControllers", std::move(controllers)},
                          {"sanctuaryMap", json::Object{{"components", json::Array()},
                                                        {"fixtures", json::Object()},
                                                        {"strips", std::move(strips)}}}};
  rig.levels = std::move(levels);

  const auto types = pixelEffectTypes();
  const auto directions = pixelDirections();
  const int effectCount = pick(1, 9);
  for (int e = 0; e < effectCount; ++e) {
    // The effect starts from the defaults of its kind, and the fields set below replace or extend
    // them.
    json::Value effect = newPixelEffect(types[pick(0, static_cast<int>(types.size()) - 1)].type);
    json::Object& fields = effect.as_object();
    fields["id"] = "e" + std::to_string(e);
    fields["direction"] = directions[pick(0, static_cast<int>(directions.size()) - 1)].direction;
    fields["brightness"] = pick(0, 100);
    json::Array chosen;
    const bool everyStrip = pick(0, 2) == 0;  // covering everything lets the lower effects be skipped
    for (const json::Value& id : ids) {
      if (everyStrip || pick(0, 1)) chosen.push_back(id);
    }
    // The draws can leave out every strip, and an effect without strips would test nothing. There
    // is at least one strip, so ids[0] exists.
    if (chosen.empty()) chosen.push_back(ids[0]);
    fields["strips"] = std::move(chosen);
    // The lower bound is at most 49 and the upper at least 51, so a section is never empty or
    // reversed. Effects on every strip get no section, which keeps them covering the full length
    // of each one.
    if (!everyStrip && pick(0, 1)) fields["section"] = json::Array{pick(0, 49), pick(51, 100)};
    if (pick(0, 1)) {
      // Only five starts are possible, 0 to 2000 in steps of 500, so stacks often contain equal
      // starts and exercise the list-order rule. An end is drawn only together with a start and
      // lies at least 1 after it.
      const int start = pick(0, 4) * 500;
      fields["start"] = start;
      if (pick(0, 1)) fields["end"] = start + pick(1, 6000);
    }
    rig.effects.push_back(std::move(effect));
  }
  return rig;
}

TEST(PixelRendererRandom, GivesTheBytesOfPaintingEveryEffectInOrder) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    const RandomRig rig = randomRig(random);
    const PixelRenderer render = createPixelRenderer(rig.show, rig.levels, rig.effects);
    // The same look serves all six samples of a rig, so bytes left over from an earlier time would
    // show up as a mismatch.
    PixelLook reused;
    for (int sample = 0; sample < 6; ++sample) {
      // The range reaches both sides of the effects. Below 0 nothing has started and only the
      // static look remains; the latest possible end is 2000 plus 6000, so times above 8000 see
      // every bounded effect held.
      const double t = std::uniform_real_distribution<double>(-100, 12000)(random);
      const PixelLook expected = referenceLook(rig.show, rig.levels, rig.effects, t);
      render.renderInto(t, reused);
      // The seed, the time and the effects are printed, because with 300 rigs a bare mismatch
      // could not be traced to its case.
      ASSERT_EQ(reused, expected) << "seed " << seed << " at " << t << "\n" << json::stringify(rig.effects);
    }
  }
}

}  // namespace
}  // namespace pellora::show
