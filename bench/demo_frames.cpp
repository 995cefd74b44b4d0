// One output frame of the demonstration show, the console's figure beside the browser's
// (bench/playback_frames_web.mjs): worship's cue sequence fading at master 50, sampled 30 times a
// second, printed as p50 and p99.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "common/json.hpp"
#include "playback/demo_show.hpp"
#include "playback/playback_engine.hpp"

namespace {

using namespace pellora;

void BM_DemoFrame(benchmark::State& state) {
  double clock = 0;
  playback::EngineOptions options;
  options.now = [&clock] { return clock; };
  options.wallNow = options.now;
  playback::PlaybackEngine engine(playback::demoShow(), options);
  engine.control(json::Object{{"type", "master"}, {"value", 50}});
  engine.fire("worship");
  std::vector<double> samples;
  std::int64_t frame = 0;
  for (auto _ : state) {
    // Worship changes cue at 2.5 s and 5.1 s and fades until 6.6 s; sample inside that window.
    clock = static_cast<double>(frame++ % 198) * (1000.0 / 30) + 1;
    const auto begin = std::chrono::steady_clock::now();
    auto universes = engine.frames(clock);
    auto pixels = engine.pixelFrames(clock);
    benchmark::DoNotOptimize(universes.begin()->second.data());
    benchmark::DoNotOptimize(pixels);
    samples.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    // A sequence that has finished would leave nothing to fade: start it again at the window's end.
    if (frame % 198 == 0) {
      state.PauseTiming();
      clock = 0;
      engine.fire("worship");
      state.ResumeTiming();
    }
  }
  std::sort(samples.begin(), samples.end());
  state.counters["p50_ms"] = samples[samples.size() / 2];
  state.counters["p99_ms"] =
      samples[static_cast<std::size_t>(0.99 * static_cast<double>(samples.size() - 1))];
}
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
