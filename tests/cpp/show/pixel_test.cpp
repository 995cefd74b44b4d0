// What the pixel case tables cannot show: the renderer's buffers, robustness against documents that
// never passed validation, and the editing helpers' preconditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/json.hpp"
#include "show/pixel_controllers.hpp"
#include "show/pixel_effects.hpp"
#include "show/pixel_render.hpp"

namespace pellora::show {
namespace {

// The strip is patched to pixels 1-4 whatever the count, so the default fits exactly and
// railShow(2) gives a strip that reaches two pixels past its controller.
json::Value railShow(int count = 4) {
  return json::parse(R"({
    "pixelControllers": [{"id": "ctl", "name": "Rail", "host": "10.0.0.9", "format": "RGB", "count": )" +
                     std::to_string(count) + R"(}],
    "sanctuaryMap": {"components": [], "fixtures": {}, "strips": [
      {"id": "a", "name": "A", "start": {"x": 0, "y": 0, "z": 0}, "end": {"x": 100, "y": 0, "z": 0},
       "patch": {"controllerId": "ctl", "first": 1, "last": 4}}]}
  })");
}

// The strips entry has to name a strip of railShow, here "a", or the effect would cover nothing
// and the tests would compare unchanged looks.
json::Value fadeEffect() {
  json::Value effect = newPixelEffect("fade");
  effect.as_object()["id"] = "effect-1";
  effect.as_object()["strips"] = json::Array{"a"};
  effect.as_object()["brightness"] = 100;
  return effect;
}

TEST(PixelEffects, EveryNewEffectPassesItsOwnCheck) {
  for (const PixelEffectTypeInfo& type : pixelEffectTypes()) {
    const json::Value effect = newPixelEffect(type.type);
    EXPECT_TRUE(validateEffect(effect)) << json::stringify(effect);
    EXPECT_EQ(effect.at("name").as_string(), type.label);
  }
  // "sparkle" stands for an unknown type, so this holds only while pixelEffectTypes() does not
  // list it.
  EXPECT_THROW(newPixelEffect("sparkle"), std::invalid_argument);
}

TEST(PixelRenderer, RenderingNeverChangesTheStaticLook) {
  // The static look gives all four pixels nonzero bytes, so a base that was cleared or painted
  // over would show up in the comparisons below.
  const json::Value levels = json::parse(R"({"ctl": [{"start": 1, "end": 4, "color": "01020304"}]})");
  const PixelRenderer render = createPixelRenderer(railShow(), levels, json::Array{fadeEffect()});
  const PixelLook before = render.base();
  const PixelLook mid = render(3000);
  EXPECT_EQ(render.base(), before);
  EXPECT_NE(mid, before);
  // Rendering the same time twice must give the same look, so no state may carry over from one
  // call to the next.
  EXPECT_EQ(render(3000), mid);
}

TEST(PixelRenderer, RenderIntoReusesOrReplacesTheCallersLook) {
  const PixelRenderer render = createPixelRenderer(railShow(), json::Object(), json::Array{fadeEffect()});
  PixelLook look;
  render.renderInto(1000, look);  // empty look: takes the base's shape
  EXPECT_EQ(look, render(1000));
  // The address is taken once the look has its shape; finding it unchanged after the next render
  // shows that the bytes were overwritten without a new allocation.
  const std::uint8_t* storage = look.at("ctl").data();
  render.renderInto(5000, look);  // same shape: written in place
  EXPECT_EQ(look, render(5000));
  EXPECT_EQ(look.at("ctl").data(), storage);
  // The extra controller makes the shape differ from the base, and the comparison passes only if
  // that entry is gone afterwards.
  look["other"] = {1, 2, 3, 4};
  render.renderInto(5000, look);  // a foreign shape is replaced
  EXPECT_EQ(look, render(5000));
}

// The renderer works out each pixel once, from the last-starting effect back; the look must be the
// one painting every started effect in start order gives.
TEST(PixelRenderer, StackedEffectsGiveTheLookOfPaintingThemInOrder) {
  // Eight strips of 16 pixels fill two 64-pixel controllers without overlap. Strip 5, for
  // instance, goes to "right" with first = 1 * 16 + 1 = 17 and last = 32. Pixels are therefore
  // contested only where effects choose the same strip.
  json::Array strips;
  json::Array ids;
  for (int s = 0; s < 8; ++s) {
    const std::string id = "s" + std::to_string(s);
    const std::string controller = s < 4 ? "left" : "right";
    strips.push_back(json::Object{{"id", id},
                                  {"name", id},
                                  {"start", json::Object{{"x", 10 * s}, {"y", 5}, {"z", s % 3}}},
                                  {"end", json::Object{{"x", 90 - 5 * s}, {"y", 95}, {"z", 9}}},
                                  {"patch", json::Object{{"controllerId", controller},
                                                         {"first", (s % 4) * 16 + 1},
                                                         {"last", (s % 4) * 16 + 16}}}});
    ids.push_back(json::String(id));
  }
  const json::Value show = json::Object{
      {"pixelControllers", json::parse(R"([
        {"id": "left", "name": "Left", "host": "10.0.0.1", "format": "RGBW", "count": 64},
        {"id": "right", "name": "Right", "host": "10.0.0.2", "format": "RGB", "count": 64}])")},
      {"sanctuaryMap",
       json::Object{{"components", json::Array()}, {"fixtures", json::Object()}, {"strips", strips}}}};
  // Only "left" gets a static level, so effects are painted over both a lit and an unlit
  // background.
  const json::Value levels = json::parse(R"({"left": [{"start": 1, "end": 64, "color": "10203040"}]})");

  json::Array effects;
  const auto types = pixelEffectTypes();
  const auto directions = pixelDirections();
  for (int e = 0; e < 14; ++e) {
    json::Value effect = newPixelEffect(types[e % types.size()].type);
    json::Object& fields = effect.as_object();
    fields["id"] = "effect-" + std::to_string(e);
    fields["direction"] = directions[(e * 3) % directions.size()].direction;
    json::Array chosen;
    // The choice varies with e so that effects overlap in part: e = 4 takes strips 1 to 7, while e
    // = 5 starts at 2 in steps of two and takes 2, 4 and 6.
    for (std::size_t s = e % 3; s < ids.size(); s += 1 + e % 2) chosen.push_back(ids[s]);
    fields["strips"] = chosen;
    // The lower bound stays below 50 and the upper lies in 50-100, so the section is never
    // reversed or empty; e = 5 gives 35 to 54.
    fields["section"] = json::Array{(e * 7) % 50, 50 + (e * 11) % 51};
    // The remainder makes start order differ from array order: effect 4 starts at 2800 and effect
    // 5 at 500, running until 2500. A renderer that painted in array order would fail.
    fields["start"] = (e * 700) % 3000;
    fields["end"] = (e * 700) % 3000 + 1500 + e * 100;
    effects.push_back(std::move(effect));
  }

  const PixelRenderer render = createPixelRenderer(show, levels, effects);
  // These pointers refer to elements of effects, which must not grow or be reassigned while they
  // are in use.
  std::vector<const json::Value*> byStart;
  for (const json::Value& effect : effects) byStart.push_back(&effect);
  std::stable_sort(byStart.begin(), byStart.end(), [](const json::Value* a, const json::Value* b) {
    return json::toNumber(a->at("start")) < json::toNumber(b->at("start"));
  });
  // The times cover a single started effect (0), a time that is exactly a start (1400 for effect
  // 2), all effects started (2999), some already ended (4200) and all ended (9000, the last end
  // being 5100).
  for (const double t : {0.0, 650.5, 1400.0, 2100.0, 2999.0, 4200.0, 9000.0}) {
    PixelLook expected = render.base();
    for (const json::Value* effect : byStart) {
      const double start = json::toNumber(effect->at("start"));
      // An effect that starts exactly at t counts as started. Stopping at the first later one is
      // correct only because byStart is sorted.
      if (start > t) break;
      // The elapsed time stops growing at the effect's end, so a finished effect keeps its last
      // frame: effect 5 at t = 4200 is painted at 2500 - 500 = 2000.
      renderEffect(prepareEffect(show, *effect), expected,
                   std::min(t, json::toNumber(effect->at("end"))) - start);
    }
    EXPECT_EQ(render(t), expected) << "at " << t;
  }
}

TEST(PixelRenderer, NegativeTimesRenderAsTimeZero) {
  const PixelRenderer render = createPixelRenderer(railShow(), json::Object(), json::Array{fadeEffect()});
  PreparedEffect prepared = prepareEffect(railShow(), fadeEffect());
  PixelLook atZero = render.base();
  // Both looks start from the same base, so the time passed to renderEffect is the only difference
  // between them.
  PixelLook negative = render.base();
  renderEffect(prepared, atZero, 0);
  renderEffect(prepared, negative, -250);
  EXPECT_EQ(negative, atZero);
}

TEST(PixelRenderer, UncheckedDocumentsRenderWithoutTouchingForeignBytes) {
  // The strip claims pixels 1-4 of a two-pixel controller; only the two that exist are painted.
  const json::Value show = railShow(2);
  json::Value solid = newPixelEffect("solid");
  solid.as_object()["strips"] = json::Array{"a"};
  const PixelLook look = createPixelRenderer(show, json::Object(), json::Array{solid})(0);
  // Two pixels take 8 bytes because a look stores four bytes per pixel, even for an RGB
  // controller. The assertion also guards the index on the next line.
  ASSERT_EQ(look.at("ctl").size(), 8u);
  EXPECT_NE(look.at("ctl")[0], 0);

  // An effect that fails its check, and one whose strips list is missing, cover nothing.
  json::Value broken = solid;
  // The copy still names strip "a", so the brightness alone makes it fail the check.
  broken.as_object()["brightness"] = 500;
  EXPECT_TRUE(prepareEffect(show, broken).controllers.empty());
  json::Value noStrips = newPixelEffect("solid");
  EXPECT_TRUE(prepareEffect(show, noStrips).controllers.empty());

  // Pixel levels outside the controller are clipped rather than written past the buffer.
  const json::Value levels = json::parse(R"({"ctl": [{"start": 2, "end": 9, "color": "ffffffff"}]})");
  const PixelLook clipped = paintPixelLook(pixelControllersOf(show), levels);
  // Levels count pixels from 1, so the range 2-9 is cut to pixel 2, which is bytes 4 to 7; pixel 1
  // stays dark.
  EXPECT_EQ(clipped.at("ctl"), (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 255, 255, 255}));
}

TEST(PixelRanges, PaintingNeedsAPixelSpan) {
  // A span starts at pixel 1 or later and may not end before it starts; 0-3 breaks the first rule
  // and 5-4 the second.
  EXPECT_THROW(paintPixels(json::Array(), 0, 3, "ff000000"), std::invalid_argument);
  EXPECT_THROW(paintPixels(json::Array(), 5, 4, "ff000000"), std::invalid_argument);
}

}  // namespace
}  // namespace pellora::show
