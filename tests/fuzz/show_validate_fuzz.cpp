// A show as it arrives in a save or a restore: JSON text, read as a backup or a bare show and checked
// by validateShow. A show the rules accept must stay accepted through what the console does with it:
// saved (printed and read again at the next start), backed up and restored, and played, which no
// accepted show may crash. Under libFuzzer the inputs are also changed as documents
// (document_mutator.hpp).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.hpp"
#include "common/json.hpp"
#include "document_mutator.hpp"
#include "fuzz_check.hpp"
#include "playback/playback_engine.hpp"
#include "show/builtins.hpp"
#include "show/live_order.hpp"
#include "show/show_document.hpp"

namespace json = pellora::json;
namespace show = pellora::show;
namespace playback = pellora::playback;

namespace {

// Engine time in milliseconds; the engine reads only this clock, so every run of an input is alike.
double clockMs = 0;

playback::EngineOptions fixedClocks() {
  playback::EngineOptions options;
  options.now = [] { return clockMs; };
  options.wallNow = [] { return 1.7e12 + clockMs; };
  return options;
}

void sample(playback::PlaybackEngine& engine) {
  playback::UniverseFrames frames;
  engine.frames(clockMs, frames);
  (void)engine.pixelFrames(clockMs);
}

// Plays the show as the console does: it replaces a running show, then each scene is fired and its
// fade sampled on the way and at its end.
void play(const json::Value& accepted) {
  clockMs = 1000;
  static const json::Value kSample = show::sampleShow();
  playback::PlaybackEngine engine(kSample, fixedClocks());
  engine.fire(json::stringOf(show::sceneIds(kSample).at(0)).value());
  clockMs += 500;
  (void)engine.checkShow(accepted);
  engine.setShow(accepted);
  sample(engine);
  const json::Array scenes = show::sceneIds(accepted);
  for (std::size_t i = 0; i < std::min<std::size_t>(scenes.size(), 6); ++i) {
    engine.fire(json::stringOf(scenes[i]).value());
    clockMs += 40;
    sample(engine);
    clockMs += 1e6;
    sample(engine);
  }
  (void)engine.snapshot();
  (void)engine.livePreviewSample();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  json::Value document;
  try {
    // A show reaches the console one level down: in a request body, a state record or a backup.
    document = json::parse(std::string_view(reinterpret_cast<const char*>(data), size), {.maxDepth = 63});
  } catch (const json::ParseError&) {
    return 0;
  }
  show::ShowBackup restored;
  try {
    restored = show::readShowBackup(document);
  } catch (const pellora::UserError&) {
    return 0;
  }
  const json::Value& accepted = restored.show;

  // Saved, and read back at the next start.
  const json::Value reread = json::parse(json::stringify(accepted));
  show::validateShow(reread);
  // Backed up, and the backup restored.
  const json::Value layout = json::Object{{"order", show::sceneIds(accepted)}};
  const json::Value backup =
      show::createShowBackup(accepted, &layout, std::chrono::system_clock::time_point{});
  const show::ShowBackup again = show::readShowBackup(json::parse(json::stringify(backup)));
  FUZZ_REQUIRE(json::deepEqual(again.show, reread));

  if (!show::exceedsShowSizeLimit(accepted)) play(accepted);
  return 0;
}

#ifdef PELLORA_LIBFUZZER
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  return pellora::fuzz::mutateDocument(data, size, maxSize, seed);
}
#endif
