// Rendering pixel effects: where each selected pixel sits in room space, which pixels an effect
// covers, and their colours at a time t. The browser renders the same looks for its previews, so
// every formula keeps JavaScript's double arithmetic, operation for operation, and rounds halves up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "show/pixel_controllers.hpp"
#include "show/pixel_effects.hpp"

namespace pellora::show {

// One pixel of a selected strip: normalised room position (`x` left to right; `y` top to bottom when
// the selected strips differ in height, else front to back), its fraction `along` its strip, and its
// byte offset in its controller's look buffer.
struct PixelPoint {
  double x = 0;
  double y = 0;
  double along = 0;
  std::size_t offset = 0;
};

struct StripPoints {
  std::string stripId;
  std::string controllerId;
  std::vector<PixelPoint> pixels;  // from the strip's `first` pixel to its `last`
};

// The pixels of the patched map strips whose IDs are among `stripIds`, strip by strip in map order.
std::vector<StripPoints> effectPoints(const json::Value& show, const json::Value& stripIds);

// A pixel an effect covers: its byte offset, its position in [0, 1] within the effect's section of
// the direction axis, and the index of its strip's block colour.
struct EffectPixel {
  double position = 0;
  std::uint32_t offset = 0;
  std::uint32_t colorIndex = 0;
};

struct EffectControllerPixels {
  std::string controllerId;
  std::vector<EffectPixel> pixels;
};

using PixelColor = std::array<double, 4>;

// An effect with everything that does not depend on time worked out once.
struct PreparedEffect {
  PixelEffectType type = PixelEffectType::Solid;
  std::vector<PixelColor> colors;
  double brightness = 0;  // factor: `brightness` / 100
  bool hasPeriod = false;
  bool repeat = false;
  double period = 0;
  double hold = 0;
  double midpoint = 0;
  double softness = 0;
  double width = 0;
  double spacing = 0;
  double trail = 0;
  std::vector<EffectControllerPixels> controllers;  // only controllers with covered pixels
};

// An effect that does not pass validateEffect prepares to one that covers nothing.
PreparedEffect prepareEffect(const json::Value& show, const json::Value& effect);
// The same over points already worked out for the effect's `strips`.
PreparedEffect prepareEffect(const json::Value& effect, const std::vector<StripPoints>& points);

// Paints the effect at its local time t (ms; negative counts as 0) into the look. Controllers
// missing from the look and offsets past a buffer's end are left alone: rendering never fails.
void renderEffect(const PreparedEffect& effect, PixelLook& look, double t);

// The colours of a cue's pixels over time: its static pixel ranges with its effects on top.
class PixelRenderer {
 public:
  PixelRenderer() = default;
  PixelRenderer(PixelLook base, std::vector<PreparedEffect> effects, std::vector<double> starts,
                std::vector<double> ends);

  // The look at t ms. Effects run in order of their `start`; one that has not started yet, and every
  // later one, leaves the look alone; one that has ended holds its last frame.
  PixelLook operator()(double t) const;
  // The same, written into `look` (reusing its buffers), for callers that render every frame.
  void renderInto(double t, PixelLook& look) const;

  const PixelLook& base() const { return base_; }
  bool hasEffects() const { return !effects_.empty(); }

 private:
  PixelLook base_;
  std::vector<PreparedEffect> effects_;
  std::vector<double> starts_;
  std::vector<double> ends_;  // +infinity when the effect has no `end`
};

// The renderer for a show's controllers, a set of pixel levels (as in a cue's `pixels`) and a list
// of effects (a cue's, or a timeline's with `start` and `end`).
PixelRenderer createPixelRenderer(const json::Value& show, const json::Value& pixelLevels,
                                  const json::Value& effects);

}  // namespace pellora::show
