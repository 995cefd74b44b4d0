// One output frame of the largest rig a show may hold, everything moving at once: 32 universes filled
// by 512 fixtures of 32 channels (16-bit intensity, pan, tilt and zoom, switched channels whose
// variant changes on the way, snapping channels forced to fade), all in a 60-second fade, master 50;
// and 16 pixel controllers of 4096 RGBW pixels under 32 effects, cross-fading from the previous look.
// The transports sample the engine 30 times a second, so a frame has 33 ms; the interesting figure is
// the time of `frames` plus `pixelFrames`, printed as p50 and p99.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "playback/playback_engine.hpp"
#include "show/pixel_effects.hpp"
#include "show/show_document.hpp"
#include "worst_show.hpp"

namespace {

using namespace pellora;
using namespace pellora::bench;

// Both clocks read the variable the benchmark sets.
playback::EngineOptions clockAt(const double& clock) {
  playback::EngineOptions options;
  options.now = [&clock] { return clock; };
  options.wallNow = options.now;
  return options;
}

struct Stage {
  double clock = 0;
  playback::PlaybackEngine engine;

  Stage() : engine(worstShow(), clockAt(clock)) {
    engine.fire("from");
    engine.fire("to");  // every fixture now fades for a minute, and the pixels cross-fade
    engine.control(json::Object{{"type", "master"}, {"value", 50}});
  }
};

Stage& stage() {
  static Stage instance;
  return instance;
}

// The sample times step through the fade window at 30 frames a second, never reaching its end.
double sampleTime(std::int64_t frame) {
  return static_cast<double>(frame % 1700) * (1000.0 / 30) + 1;
}

void reportPercentiles(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) { return samples[static_cast<std::size_t>(q * (samples.size() - 1))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = samples.back();
}

template <typename Sample>
void timeFrames(benchmark::State& state, Sample&& sample) {
  Stage& s = stage();
  std::vector<double> samples;
  std::int64_t frame = 0;
  for (auto _ : state) {
    s.clock = sampleTime(frame++);
    const auto begin = std::chrono::steady_clock::now();
    sample(s.engine, s.clock);
    samples.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }
  reportPercentiles(state, samples);
}

// What the Ethernet sender does 30 times a second.
void BM_WorstFrame(benchmark::State& state) {
  // The sender keeps its universe buffers from frame to frame.
  playback::UniverseFrames universes;
  timeFrames(state, [&](playback::PlaybackEngine& engine, double t) {
    engine.frames(t, universes);
    const auto pixels = engine.pixelFrames(t);
    benchmark::DoNotOptimize(universes.begin()->second.data());
    benchmark::DoNotOptimize(pixels.begin()->second.data());
  });
}
BENCHMARK(BM_WorstFrame)->Unit(benchmark::kMillisecond);

void BM_WorstUniverseFrames(benchmark::State& state) {
  playback::UniverseFrames universes;
  timeFrames(state, [&](playback::PlaybackEngine& engine, double t) {
    engine.frames(t, universes);
    benchmark::DoNotOptimize(universes.begin()->second.data());
  });
}
BENCHMARK(BM_WorstUniverseFrames)->Unit(benchmark::kMillisecond);

void BM_WorstPixelFrames(benchmark::State& state) {
  timeFrames(state, [](playback::PlaybackEngine& engine, double t) {
    const auto pixels = engine.pixelFrames(t);
    benchmark::DoNotOptimize(pixels.begin()->second.data());
  });
}
BENCHMARK(BM_WorstPixelFrames)->Unit(benchmark::kMillisecond);

// The same rig at rest (no fades, master 100, static pixels): the copy-only path.
void BM_IdleFrame(benchmark::State& state) {
  double clock = 0;
  json::Value show = worstShow();
  show.as_object()["scenes"].as_array()[1].as_object().erase("pixelEffects");
  playback::PlaybackEngine engine(std::move(show), clockAt(clock));
  engine.fire("to");
  clock = kFadeSeconds * 1000 + 1;
  std::vector<double> samples;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    auto universes = engine.frames(clock);
    auto pixels = engine.pixelFrames(clock);
    benchmark::DoNotOptimize(universes.begin()->second.data());
    benchmark::DoNotOptimize(pixels.begin()->second.data());
    samples.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }
  reportPercentiles(state, samples);
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond);

// Firing the worst scene: every fade entry, the cross-fade's first look and the effect renderer.
void BM_FireWorstScene(benchmark::State& state) {
  Stage& s = stage();
  for (auto _ : state) s.engine.fire("to");
}
BENCHMARK(BM_FireWorstScene)->Unit(benchmark::kMillisecond);

// The same fire with its look prepared beforehand, as the console does: the part that holds the
// engine's lock, which the output threads may have to wait for.
void BM_FireWorstSceneLocked(benchmark::State& state) {
  Stage& s = stage();
  const auto scene = s.engine.sceneRef("to");
  const auto look = std::make_shared<const playback::CueLook>(
      playback::prepareCueLook(scene->painted->show(), *scene->cue));
  s.engine.offerCueLook(*scene, look);
  for (auto _ : state) s.engine.fire("to");
}
BENCHMARK(BM_FireWorstSceneLocked)->Unit(benchmark::kMillisecond);

}  // namespace
