// validateShow on shows of growing size, up to the largest document the limits allow: 32 universes,
// 100 profiles, 512 fixtures in a layout of groups, 16 pixel controllers, 100 scenes with levels for
// every fixture (with transitions and released lists), 32 Art-Net routes and 100 wall triggers.
// Every show is checked on each save and restore, so the rate in levels per second should stay flat
// as the show grows: growth is linear. "levels" is the number of channel levels the scenes carry. The
// largest case (about 5.7 MiB of text, with transitions on every fixture) is more than the 4 MiB a
// stored show may hold, so it bounds what a user can reach.
#include <benchmark/benchmark.h>

#include <string>

#include "common/json.hpp"
#include "show/show_document.hpp"

namespace {

using namespace pellora;

constexpr int kChannels = 16;  // 512 fixtures of 16 channels fill 16 universes

json::Value profile(int p) {
  json::Array channels;
  for (int k = 0; k < kChannels; ++k) {
    json::Object channel{{"name", "Channel " + std::to_string(k + 1)},
                         {"role", k == 0 ? "intensity" : (k == 5 ? "shutter" : "other")},
                         {"default", 0}};
    if (k == 1) channel["fine"] = json::Array{2};
    if (k == 5) {
      json::Array ranges;
      for (int r = 0; r < 8; ++r) {
        ranges.push_back(
            json::Object{{"name", "Option " + std::to_string(r)}, {"min", r * 32}, {"max", r * 32 + 31}});
      }
      channel["ranges"] = std::move(ranges);
    }
    channels.push_back(std::move(channel));
  }
  return json::Object{{"id", "profile-" + std::to_string(p)},
                      {"name", "Profile " + std::to_string(p)},
                      {"mode", std::to_string(kChannels) + " ch"},
                      {"manufacturer", "Acme"},
                      {"type", "wash"},
                      {"channels", std::move(channels)}};
}

// A show with `fixtures` fixtures; the other lists grow in proportion, reaching their limits at 512.
json::Value showOf(int fixtures) {
  const int universes = std::max(1, fixtures / 16);
  const int profiles = std::max(1, fixtures * 100 / 512);
  const int scenes = std::max(1, fixtures * 100 / 512);
  const int controllers = std::max(1, fixtures * 16 / 512);
  json::Object show{{"version", 1}, {"name", "Benchmark"}};
  json::Array universeList;
  for (int u = 1; u <= universes; ++u)
    universeList.push_back(json::Object{{"id", u}, {"name", "U" + std::to_string(u)}});
  show["universes"] = std::move(universeList);
  json::Array profileList;
  for (int p = 0; p < profiles; ++p) profileList.push_back(profile(p));
  show["profiles"] = std::move(profileList);
  json::Array fixtureList;
  json::Array layout;
  for (int f = 0; f < fixtures; ++f) {
    fixtureList.push_back(json::Object{{"id", "fixture-" + std::to_string(f)},
                                       {"name", "Fixture " + std::to_string(f)},
                                       {"profileId", "profile-" + std::to_string(f % profiles)},
                                       {"universe", f / 32 + 1},
                                       {"address", (f % 32) * kChannels + 1}});
    if (f % 8 == 0 && f + 1 < fixtures) {
      json::Array members;
      for (int m = f; m < std::min(f + 8, fixtures); ++m)
        members.push_back(json::String("fixture-" + std::to_string(m)));
      layout.push_back(json::Object{
          {"id", "group-" + std::to_string(f)}, {"name", "Group"}, {"members", std::move(members)}});
    }
  }
  show["fixtures"] = std::move(fixtureList);
  show["fixtureLayout"] = std::move(layout);
  json::Array controllerList;
  for (int c = 0; c < controllers; ++c) {
    controllerList.push_back(json::Object{{"id", "pixel-" + std::to_string(c)},
                                          {"name", "Rail"},
                                          {"host", "10.0.3." + std::to_string(c + 1)},
                                          {"format", "RGB"},
                                          {"count", 4096}});
  }
  show["pixelControllers"] = std::move(controllerList);
  json::Array sceneList;
  for (int s = 0; s < scenes; ++s) {
    json::Object values;
    json::Object transitions;
    for (int f = 0; f < fixtures; ++f) {
      json::Array levels;
      for (int k = 0; k < kChannels; ++k) levels.push_back((s * 7 + f + k) % 256);
      values["fixture-" + std::to_string(f)] = std::move(levels);
      transitions["fixture-" + std::to_string(f)] = json::Object{{"0", "snap"}, {"5", "fade"}};
    }
    sceneList.push_back(json::Object{{"id", "scene-" + std::to_string(s)},
                                     {"name", "Scene " + std::to_string(s)},
                                     {"color", "violet"},
                                     {"fade", 2},
                                     {"values", std::move(values)},
                                     {"channelTransitions", std::move(transitions)}});
  }
  show["scenes"] = std::move(sceneList);
  json::Array outputs;
  for (int u = 1; u <= universes; ++u)
    outputs.push_back(json::Object{{"universe", u}, {"host", "10.0.0.9"}, {"portAddress", u}});
  show["outputs"] = std::move(outputs);
  json::Array triggers;
  for (int t = 0; t < scenes; ++t) {
    triggers.push_back(
        json::Object{{"key", "button-" + std::to_string(t)}, {"sceneId", "scene-" + std::to_string(t)}});
  }
  show["triggers"] = std::move(triggers);
  return show;
}

void setCounters(benchmark::State& state, const json::Value& show, int fixtures) {
  const double levels = static_cast<double>(show.at("scenes").as_array().size()) * fixtures * kChannels;
  state.counters["fixtures"] = fixtures;
  state.counters["levels"] = levels;
  state.counters["KiB"] = static_cast<double>(json::stringify(show).size()) / 1024.0;
  // Levels checked per second: flat across sizes when validation grows linearly.
  state.counters["levels/s"] = benchmark::Counter(levels, benchmark::Counter::kIsIterationInvariantRate);
}

void ValidateShow(benchmark::State& state) {
  const int fixtures = static_cast<int>(state.range(0));
  const json::Value show = showOf(fixtures);
  for (auto _ : state) benchmark::DoNotOptimize(&pellora::show::validateShow(show));
  setCounters(state, show, fixtures);
}
BENCHMARK(ValidateShow)->RangeMultiplier(2)->Range(32, 512)->Unit(benchmark::kMillisecond);

// What a restore or start-up pays: the text parsed as the browser would, then checked.
void ParseAndValidateShow(benchmark::State& state) {
  const int fixtures = static_cast<int>(state.range(0));
  const json::Value show = showOf(fixtures);
  const std::string text = json::stringify(show);
  for (auto _ : state) {
    const json::Value parsed = json::parse(text, {.maxDepth = 64, .maxBytes = 64 << 20});
    benchmark::DoNotOptimize(&pellora::show::validateShow(parsed));
  }
  setCounters(state, show, fixtures);
}
BENCHMARK(ParseAndValidateShow)->RangeMultiplier(2)->Range(32, 512)->Unit(benchmark::kMillisecond);

}  // namespace
