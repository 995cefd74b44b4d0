// What the pixel case tables cannot show: the renderer's buffers, robustness against documents that
// never passed validation, and the editing helpers' preconditions.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/json.hpp"
#include "show/pixel_case.hpp"
#include "show/pixel_controllers.hpp"
#include "show/pixel_effects.hpp"
#include "show/pixel_render.hpp"

namespace pellora::show {
namespace {

json::Value railShow(int count = 4) {
  return json::parse(R"({
    "pixelControllers": [{"id": "ctl", "name": "Rail", "host": "10.0.0.9", "format": "RGB", "count": )" +
                     std::to_string(count) + R"(}],
    "sanctuaryMap": {"components": [], "fixtures": {}, "strips": [
      {"id": "a", "name": "A", "start": {"x": 0, "y": 0, "z": 0}, "end": {"x": 100, "y": 0, "z": 0},
       "patch": {"controllerId": "ctl", "first": 1, "last": 4}}]}
  })");
}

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
  EXPECT_THROW(newPixelEffect("sparkle"), std::invalid_argument);
}

TEST(PixelRenderer, RenderingNeverChangesTheStaticLook) {
  const json::Value levels = json::parse(R"({"ctl": [{"start": 1, "end": 4, "color": "01020304"}]})");
  const PixelRenderer render = createPixelRenderer(railShow(), levels, json::Array{fadeEffect()});
  const PixelLook before = render.base();
  const PixelLook mid = render(3000);
  EXPECT_EQ(render.base(), before);
  EXPECT_NE(mid, before);
  EXPECT_EQ(render(3000), mid);
}

TEST(PixelRenderer, RenderIntoReusesOrReplacesTheCallersLook) {
  const PixelRenderer render = createPixelRenderer(railShow(), json::Object(), json::Array{fadeEffect()});
  PixelLook look;
  render.renderInto(1000, look);  // empty look: takes the base's shape
  EXPECT_EQ(look, render(1000));
  const std::uint8_t* storage = look.at("ctl").data();
  render.renderInto(5000, look);  // same shape: written in place
  EXPECT_EQ(look, render(5000));
  EXPECT_EQ(look.at("ctl").data(), storage);
  look["other"] = {1, 2, 3, 4};
  render.renderInto(5000, look);  // a foreign shape is replaced
  EXPECT_EQ(look, render(5000));
}

TEST(PixelRenderer, NegativeTimesRenderAsTimeZero) {
  const PixelRenderer render = createPixelRenderer(railShow(), json::Object(), json::Array{fadeEffect()});
  PreparedEffect prepared = prepareEffect(railShow(), fadeEffect());
  PixelLook atZero = render.base();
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
  ASSERT_EQ(look.at("ctl").size(), 8u);
  EXPECT_NE(look.at("ctl")[0], 0);

  // An effect that fails its check, and one whose strips list is missing, cover nothing.
  json::Value broken = solid;
  broken.as_object()["brightness"] = 500;
  EXPECT_TRUE(prepareEffect(show, broken).controllers.empty());
  json::Value noStrips = newPixelEffect("solid");
  EXPECT_TRUE(prepareEffect(show, noStrips).controllers.empty());

  // Pixel levels outside the controller are clipped rather than written past the buffer.
  const json::Value levels = json::parse(R"({"ctl": [{"start": 2, "end": 9, "color": "ffffffff"}]})");
  const PixelLook clipped = paintPixelLook(pixelControllersOf(show), levels);
  EXPECT_EQ(clipped.at("ctl"), (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 255, 255, 255}));
}

TEST(PixelRanges, PaintingNeedsAPixelSpan) {
  EXPECT_THROW(paintPixels(json::Array(), 0, 3, "ff000000"), std::invalid_argument);
  EXPECT_THROW(paintPixels(json::Array(), 5, 4, "ff000000"), std::invalid_argument);
}

TEST(PixelCase, LowerCasesLikeTheBrowser) {
  EXPECT_EQ(jsLowerCase("Warm WASH 2"), "warm wash 2");
  EXPECT_EQ(jsLowerCase("ÉCLAT ΟΔΟΣ"), "éclat οδος");
  EXPECT_EQ(jsLowerCase("Σ"), "σ");  // nothing cased before it: not a final sigma
  EXPECT_EQ(jsLowerCase("İ"), "i\xCC\x87");
  EXPECT_EQ(jsLowerCase("A\xED\xA0\x80Z"), "a\xED\xA0\x80z");  // a lone surrogate passes through
}

}  // namespace
}  // namespace pellora::show
