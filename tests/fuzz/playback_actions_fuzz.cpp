// What a signed-in tablet sends to the playback engine: actions (fire, master, blackout, auditions
// with their levels, channels, pixels and effects, release), armed output, resets and replaced shows,
// as a script of steps over the rig of the playback case tables (tests/vectors/playback):
//   [{"at": ms, "action": {...}}, {"at": ms, "setShow": show, "cueBoundary": true}, {"armed": true},
//    {"reset": true}, ...]
// Each step is followed by the frames output would send at that moment. A refused action or show is
// refused with a sentence; none may crash the engine or leave it unable to give a frame.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "common/errors.hpp"
#include "common/json.hpp"
#include "document_mutator.hpp"
#include "playback/playback_engine.hpp"
#include "show/show_document.hpp"

namespace json = pellora::json;
namespace show = pellora::show;
namespace playback = pellora::playback;

namespace {

const json::Value& rig() {
  static const json::Value kRig = [] {
    std::ifstream in(PELLORA_PLAYBACK_TABLE);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    json::Value table = json::parse(text);
    return json::Value(table.at("fixtures").at("rig"));
  }();
  return kRig;
}

double clockMs = 0;

void step(playback::PlaybackEngine& engine, const json::Value& step) {
  // Time only runs forward, by at most a day a step.
  if (const auto at = json::finiteNumber(json::member(step, "at"))) {
    clockMs = std::clamp(*at, clockMs, clockMs + 86'400'000.0);
  }
  if (const json::Value* action = json::member(step, "action")) {
    try {
      engine.control(*action);
    } catch (const pellora::UserError&) {
    }
  }
  if (const json::Value* next = json::member(step, "setShow")) {
    const json::Value* boundary = json::member(step, "cueBoundary");
    const bool cueBoundary = boundary && boundary->is_bool() && boundary->get_bool();
    try {
      show::validateShow(*next);
      (void)engine.checkShow(*next, {.baseline = nullptr, .cueBoundary = cueBoundary});
      engine.setShow(*next, cueBoundary);
    } catch (const pellora::UserError&) {
    }
  }
  if (const json::Value* armed = json::member(step, "armed"); armed && armed->is_bool()) {
    engine.setArmed(armed->get_bool());
  }
  if (json::member(step, "reset")) engine.resetLook();
  playback::UniverseFrames frames;
  engine.frames(clockMs, frames);
  (void)engine.pixelFrames(clockMs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  json::Value script;
  try {
    script = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const json::ParseError&) {
    return 0;
  }
  if (!script.is_array()) return 0;
  clockMs = 0;
  playback::EngineOptions options;
  options.now = [] { return clockMs; };
  options.wallNow = [] { return 1.7e12 + clockMs; };
  playback::PlaybackEngine engine(rig(), options);
  for (const json::Value& each : script.get_array()) step(engine, each);
  (void)engine.snapshot();
  (void)engine.livePreviewSample();
  (void)engine.valuesAt(clockMs + 1e5);
  return 0;
}

#ifdef PELLORA_LIBFUZZER
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  return pellora::fuzz::mutateDocument(data, size, maxSize, seed);
}
#endif
