// Pixel rendering at the largest configuration a show may hold: 16 controllers of 4096 RGBW pixels,
// 512 strips patched across all of them, static ranges on every pixel and 32 effects of every type,
// each over all 512 strips. Output runs at 30 frames a second, so a frame has 33 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "common/json.hpp"
#include "show/pixel_controllers.hpp"
#include "show/pixel_effects.hpp"
#include "show/pixel_render.hpp"

namespace {

using namespace pellora;

constexpr int kControllers = 16;
constexpr int kPixels = 4096;
constexpr int kStrips = 512;
constexpr int kEffects = 32;

struct Rig {
  json::Value show;
  json::Value levels;
  json::Value effects;
};

Rig largestRig() {
  Rig rig;
  json::Array controllers;
  json::Object levels;
  for (int c = 0; c < kControllers; ++c) {
    const std::string id = "pixel-" + std::to_string(c);
    controllers.push_back(json::Object{{"id", id},
                                       {"name", "Controller " + std::to_string(c + 1)},
                                       {"host", "10.0.2." + std::to_string(c + 1)},
                                       {"format", "RGBW"},
                                       {"count", kPixels}});
    json::Array ranges;
    for (int first = 1; first <= kPixels; first += 64) {
      ranges.push_back(
          json::Object{{"start", first}, {"end", first + 31}, {"color", c % 2 ? "ff200010" : "0020ff00"}});
    }
    levels[id] = std::move(ranges);
  }

  // 32 strips per controller, 128 pixels each: rows across the room at rising heights, every
  // fourth one hanging vertically, so "down" runs over real heights.
  const int perController = kStrips / kControllers;
  const int pixelsPerStrip = kPixels / perController;
  json::Array strips;
  json::Array stripIds;
  for (int s = 0; s < kStrips; ++s) {
    const int controller = s / perController;
    const int first = (s % perController) * pixelsPerStrip + 1;
    const double x = 5 + (s % 23) * 4;
    const double y = 5 + (s % 19) * 5;
    const bool vertical = s % 4 == 3;
    const std::string id = "strip-" + std::to_string(s);
    strips.push_back(json::Object{
        {"id", id},
        {"name", "Strip " + std::to_string(s + 1)},
        {"start", json::Object{{"x", x}, {"y", y}, {"z", vertical ? 2.0 : 8.0 + s % 5}}},
        {"end",
         json::Object{{"x", vertical ? x : 95 - x / 2}, {"y", y}, {"z", vertical ? 14.0 : 8.0 + s % 5}}},
        {"patch", json::Object{{"controllerId", "pixel-" + std::to_string(controller)},
                               {"first", first},
                               {"last", first + pixelsPerStrip - 1}}}});
    stripIds.push_back(json::String(id));
  }
  rig.show = json::Object{{"pixelControllers", std::move(controllers)},
                          {"sanctuaryMap", json::Object{{"components", json::Array()},
                                                        {"fixtures", json::Object()},
                                                        {"strips", std::move(strips)}}}};
  rig.levels = std::move(levels);

  const auto types = show::pixelEffectTypes();
  const auto directions = show::pixelDirections();
  json::Array effects;
  for (int e = 0; e < kEffects; ++e) {
    json::Value effect = show::newPixelEffect(types[e % types.size()].type);
    json::Object& fields = effect.as_object();
    fields["id"] = "effect-" + std::to_string(e);
    fields["direction"] = directions[e % directions.size()].direction;
    fields["strips"] = stripIds;
    if (e % 3 == 1) fields["section"] = json::Array{10, 90};
    if (types[e % types.size()].maxColors == 3)
      fields["colors"].as_array().push_back(json::String("00ff0000"));
    effects.push_back(std::move(effect));
  }
  rig.effects = std::move(effects);

  // The configuration must be one a show can actually hold.
  show::validatePixelControllers(json::member(rig.show, "pixelControllers"));
  show::validateStrips(rig.show.at("sanctuaryMap").at("strips"), show::pixelControllersOf(rig.show));
  show::validatePixelLevels(rig.show, rig.levels);
  show::validateEffects(rig.effects);
  return rig;
}

const Rig& rig() {
  static const Rig instance = largestRig();
  return instance;
}

void BM_PrepareLargestRig(benchmark::State& state) {
  for (auto _ : state) {
    auto renderer = show::createPixelRenderer(rig().show, rig().levels, rig().effects);
    benchmark::DoNotOptimize(renderer);
  }
}
BENCHMARK(BM_PrepareLargestRig)->Unit(benchmark::kMillisecond);

// One output frame: the look at t, written into the caller's buffers as the engine does 30 times a
// second. Reports the time per frame and pixel colours computed per second.
void BM_RenderFrame(benchmark::State& state) {
  const auto renderer = show::createPixelRenderer(rig().show, rig().levels, rig().effects);
  show::PixelLook look;
  double t = 0;
  for (auto _ : state) {
    renderer.renderInto(t, look);
    benchmark::DoNotOptimize(look.begin()->second.data());
    t += 1000.0 / 30;
  }
  double covered = 0;
  for (const json::Value& effect : rig().effects.as_array()) {
    for (const auto& controller : show::prepareEffect(rig().show, effect).controllers) {
      covered += static_cast<double>(controller.pixels.size());
    }
  }
  state.counters["effectPixels"] =
      benchmark::Counter(covered * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond);

// The same frame returned as a fresh look (copying 256 KiB of buffers first).
void BM_RenderFrameCopy(benchmark::State& state) {
  const auto renderer = show::createPixelRenderer(rig().show, rig().levels, rig().effects);
  double t = 0;
  for (auto _ : state) {
    auto look = renderer(t);
    benchmark::DoNotOptimize(look.begin()->second.data());
    t += 1000.0 / 30;
  }
}
BENCHMARK(BM_RenderFrameCopy)->Unit(benchmark::kMillisecond);

void BM_ValidateLargestStrips(benchmark::State& state) {
  const json::Value& strips = rig().show.at("sanctuaryMap").at("strips");
  for (auto _ : state) show::validateStrips(strips, show::pixelControllersOf(rig().show));
}
BENCHMARK(BM_ValidateLargestStrips)->Unit(benchmark::kMicrosecond);

}  // namespace
