// The JSON layer on a show of the largest size allowed (just under 4 MiB): the largest rig with
// scenes added until the text is that long. Prints the time of one parse and one stringify, and
// bytes per second next to Boost.JSON's own parser on the same text for reference.
#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <string>

#include "common/json.hpp"
#include "worst_show.hpp"

namespace {

using namespace pellora;

const std::string& largestShowText() {
  static const std::string text = [] {
    json::Value show = bench::worstShow();
    json::Array& scenes = show.as_object()["scenes"].as_array();
    const json::Value pattern = scenes[1];
    const std::size_t limit = json::ParseLimits{}.maxBytes;
    std::string result = json::stringify(show);
    for (int n = 0;; ++n) {
      json::Value scene = pattern;
      scene.as_object()["id"] = "scene-" + std::to_string(n);
      scene.as_object()["name"] = "Scene " + std::to_string(n);
      scenes.push_back(std::move(scene));
      std::string longer = json::stringify(show);
      if (longer.size() > limit - 4096) break;
      result = std::move(longer);
    }
    return result;
  }();
  return text;
}

void BM_Parse(benchmark::State& state) {
  const std::string& text = largestShowText();
  for (auto _ : state) {
    json::Value value = json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Stringify(benchmark::State& state) {
  const std::string& text = largestShowText();
  const json::Value value = json::parse(text);
  for (auto _ : state) {
    std::string out = json::stringify(value);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Stringify)->Unit(benchmark::kMillisecond);

// Reference only: Boost.JSON's parser has none of the browser's rules.
void BM_BoostJsonParse(benchmark::State& state) {
  const std::string& text = largestShowText();
  for (auto _ : state) {
    boost::json::value value = boost::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BoostJsonParse)->Unit(benchmark::kMillisecond);

}  // namespace
