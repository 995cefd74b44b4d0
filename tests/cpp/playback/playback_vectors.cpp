// The C++ side of the playback case tables (tests/vectors/playback/*.json).
#include <optional>
#include <string>

#include "common/errors.hpp"
#include "common/json.hpp"
#include "playback/frames.hpp"
#include "playback/playback_engine.hpp"
#include "show/scenes.hpp"
#include "show/value_rules.hpp"
#include "vectors/vector_runner.hpp"

namespace pellora::playback {
namespace {

// Gives optional table fields a plain fallback: a missing key yields a reference to one shared
// default value. That value is static so the reference stays valid after the return; otherwise the
// reference points into `object`, which must outlive it.
const json::Value& memberOrNull(const json::Value& object, std::string_view key) {
  static const json::Value absent;
  const json::Value* value = json::member(object, key);
  return value != nullptr ? *value : absent;
}

// The cast cuts off any fraction, so table entries are expected to be whole and not negative.
std::size_t wholeAt(const json::Value& list, std::size_t index) {
  return static_cast<std::size_t>(json::toNumber(list.at(index)));
}

// Copies the half-open range [from, to), cut short at the end of the buffer. With 3 bytes, from 1
// and to 9 give bytes 1 and 2; a start past the end gives an empty array, not an error.
json::Array bytesBetween(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
  json::Array slice;
  for (std::size_t i = from; i < to && i < bytes.size(); ++i) slice.push_back(bytes[i]);
  return slice;
}

// The pointer leads into `show`, so it is valid only while that document is unchanged. It is null
// when no fixture has the id.
const json::Value* findFixture(const json::Value& show, std::string_view id) {
  for (const json::Value& fixture : show.at("fixtures").as_array()) {
    if (show::stringField(fixture, "id") == id) return &fixture;
  }
  return nullptr;
}

json::Value levelsToJson(const LevelMap& levels) {
  json::Object object;
  for (const auto& [id, bytes] : levels) object[id] = bytesBetween(bytes, 0, bytes.size());
  return object;
}

// {controller: [first pixel, last pixel]} -> those pixels' bytes of each buffer.
json::Value pixelSlices(const json::Value& ranges,
                        const std::map<std::string, std::vector<std::uint8_t>, std::less<>>& buffers,
                        const std::function<std::size_t(std::string_view)>& bytesPerPixel) {
  json::Object result;
  for (const auto& entry : ranges.as_object()) {
    const auto found = buffers.find(std::string_view(entry.key()));
    if (found == buffers.end()) {
      // A controller without a buffer is reported as null, which a table can tell apart from an
      // empty slice.
      result[entry.key()] = nullptr;
      continue;
    }
    const std::size_t width = bytesPerPixel(entry.key());
    // Pixels count from 1 and the last one is included, while bytes count from 0 with an open end.
    // For [2, 3] at 4 bytes per pixel this takes bytes 4 up to, but not including, 12.
    result[entry.key()] = bytesBetween(found->second, (wholeAt(entry.value(), 0) - 1) * width,
                                       wholeAt(entry.value(), 1) * width);
  }
  return result;
}

// Turns a refusal into an ordinary result, so a table can expect the message and the script can go
// on to its next step.
json::Value errorResult(const std::exception& failure) {
  return json::Object{{"error", failure.what()}};
}

// The first recognised member decides what the step does, in the order tested here; further step
// members are ignored. Steps that only change the engine return null. Only UserError becomes a
// result, and other exceptions leave the function.
json::Value runStep(PlaybackEngine& engine, const json::Value& step, double at) {
  if (const json::Value* action = json::member(step, "action")) {
    try {
      engine.control(*action);
      return nullptr;
    } catch (const UserError& failure) {
      return errorResult(failure);
    }
  }
  if (const json::Value* ranges = json::member(step, "frames")) {
    const UniverseFrames frames = engine.frames(at);
    json::Object result;
    for (const auto& entry : ranges->as_object()) {
      // JSON keys are text but frames are looked up by number, so the key is converted first; a
      // key that is not a number throws.
      const auto frame = frames.find(std::stoi(std::string(entry.key())));
      if (frame == frames.end()) {
        result[entry.key()] = nullptr;
        continue;
      }
      const std::vector<std::uint8_t> bytes(frame->second.begin(), frame->second.end());
      // Channels count from 1 with the last included: [1, 3] gives bytes 0, 1 and 2.
      result[entry.key()] = bytesBetween(bytes, wholeAt(entry.value(), 0) - 1, wholeAt(entry.value(), 1));
    }
    return result;
  }
  if (const json::Value* ranges = json::member(step, "pixelFrames")) {
    const PixelFrames frames = engine.pixelFrames(at);
    const std::map<std::string, std::vector<std::uint8_t>, std::less<>> buffers(frames.begin(), frames.end());
    const json::Value& show = engine.show();
    // The width comes from the show the engine holds at this moment, so an earlier setShow step
    // can change it. RGBW takes 4 bytes; any other format, or an id not in the show, takes 3.
    return pixelSlices(*ranges, buffers, [&](std::string_view id) -> std::size_t {
      for (const json::Value& controller : show.at("pixelControllers").as_array()) {
        if (show::stringField(controller, "id") == id) {
          return show::stringField(controller, "format") == "RGBW" ? 4 : 3;
        }
      }
      return 3;
    });
  }
  if (const json::Value* ranges = json::member(step, "pixels")) {
    return pixelSlices(*ranges, engine.pixelsAt(at), [](std::string_view) { return std::size_t{4}; });
  }
  if (const json::Value* ids = json::member(step, "values")) {
    // The levels are computed once, so all ids in the step are read from the same moment.
    const json::Value levels = levelsToJson(engine.valuesAt(at));
    json::Object result;
    for (const json::Value& id : ids->as_array()) {
      const json::Value* fixture = findFixture(engine.show(), id.as_string());
      const auto bytes = show::fixtureLevels(engine.show(), *fixture, levels);
      result[id.as_string()] = bytesBetween(bytes, 0, bytes.size());
    }
    return result;
  }
  if (const json::Value* fields = json::member(step, "snapshot")) {
    const json::Value snapshot = engine.snapshot();
    json::Object result;
    for (const json::Value& field : fields->as_array()) {
      result[field.as_string()] = snapshot.at(field.as_string());
    }
    return result;
  }
  // This only modifies the setShow and checkShow steps below; alone it is not a step. When absent
  // it counts as false.
  const json::Value* cueBoundary = json::member(step, "cueBoundary");
  const bool atBoundary = cueBoundary && cueBoundary->as_bool();
  if (const json::Value* show = json::member(step, "setShow")) {
    try {
      engine.setShow(*show, atBoundary);
      return nullptr;
    } catch (const UserError& failure) {
      return errorResult(failure);
    }
  }
  if (const json::Value* show = json::member(step, "checkShow")) {
    try {
      return engine.checkShow(*show, {.baseline = nullptr, .cueBoundary = atBoundary});
    } catch (const UserError& failure) {
      return errorResult(failure);
    }
  }
  if (const json::Value* armed = json::member(step, "armed")) {
    engine.setArmed(armed->as_bool());
    return nullptr;
  }
  // Only the presence of the key counts here and for "preview", so even a false value runs the
  // step.
  if (json::member(step, "reset")) {
    engine.resetLook();
    return nullptr;
  }
  if (json::member(step, "preview")) return engine.livePreviewSample();
  // A mistyped step name must not pass for an expected refusal, so this is not a UserError.
  throw std::runtime_error("unknown script step " + json::stringify(step));
}

// Runs a whole script against one engine, so state builds up from step to step, and returns one
// result per step in order.
PELLORA_VECTOR_FUNCTION("playbackScript", [](const json::Value& input) -> json::Value {
  double clock = 0;
  const double wallOffset = json::numberOf(memberOrNull(input, "wallClockOffset")).value_or(0);
  EngineOptions options;
  // Both clocks read `clock` by reference, so moving that variable moves the engine's time. It is
  // declared before the engine and therefore outlives it.
  options.now = [&clock] { return clock; };
  options.wallNow = [&clock, wallOffset] { return clock + wallOffset; };
  if (const auto activeId = json::stringOf(memberOrNull(input, "activeId")))
    options.activeId = std::string(*activeId);
  PlaybackEngine engine(input.at("show"), options);
  json::Array results;
  for (const json::Value& step : input.at("steps").as_array()) {
    const double at = json::toNumber(step.at("at"));
    // Equal times are allowed, so several steps can happen at the same instant.
    if (at < clock) throw std::runtime_error("script steps must not go back in time");
    // Must come before runStep: control() and setShow() receive no time argument, so the injected
    // clock is their source of it.
    clock = at;
    results.push_back(runStep(engine, step, at));
  }
  return results;
});

// Hands `first` and `last` on unchanged, without the conversion from 1-based numbers that
// pixelSlices makes.
PELLORA_VECTOR_FUNCTION("stripSegments", [](const json::Value& input) -> json::Value {
  std::vector<std::uint8_t> bytes;
  for (const json::Value& byte : input.at("bytes").as_array()) {
    bytes.push_back(static_cast<std::uint8_t>(json::toNumber(byte)));
  }
  json::Array result;
  for (const SegmentColor& color :
       stripSegments(bytes, static_cast<std::size_t>(json::toNumber(input.at("first"))),
                     static_cast<std::size_t>(json::toNumber(input.at("last"))),
                     static_cast<std::size_t>(json::toNumber(input.at("bytesPerPixel"))))) {
    result.push_back(json::Array{color[0], color[1], color[2]});
  }
  return result;
});

}  // namespace
}  // namespace pellora::playback
