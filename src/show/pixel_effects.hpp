// Pixel effects: the seven parametric patterns a cue or timeline lays over pixel strips, their
// settings check, and the saved presets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/json.hpp"

namespace pellora::show {

enum class PixelEffectType { Solid, Gradient, Alternate, Fade, Wipe, Wave, Chase };
enum class PixelDirection { Right, Left, Down, Up, Center, Along, Reverse };

struct PixelEffectParameter {
  std::string_view name;
  double low;
  double high;
};

struct PixelParameterDefault {
  std::string_view name;
  double value;
};

struct PixelEffectTypeInfo {
  PixelEffectType kind;
  std::string_view type;
  std::string_view label;
  std::size_t minColors;
  std::size_t maxColors;
  std::span<const PixelParameterDefault> parameters;  // the type's whole-number parameters
  std::optional<bool> repeat;                         // set exactly when the type has `repeat`
  std::span<const std::string_view> defaultColors;
};

struct PixelDirectionInfo {
  PixelDirection kind;
  std::string_view direction;
  std::string_view label;
};

// In the order the programming screen lists them.
std::span<const PixelEffectTypeInfo> pixelEffectTypes();
std::span<const PixelDirectionInfo> pixelDirections();
// Every whole-number parameter any type can have, with its inclusive range.
std::span<const PixelEffectParameter> pixelEffectParameters();

const PixelEffectTypeInfo* findPixelEffectType(std::string_view type);
const PixelDirectionInfo* findPixelDirection(std::string_view direction);

// ^[a-z0-9][a-z0-9_-]{0,63}$ (effect IDs and the strip IDs an effect selects).
bool isEffectIdText(std::string_view text);

// One effect's settings (type, name, direction, brightness, colours, section, parameters, repeat).
bool validateEffect(const json::Value& effect);

// A cue's (no duration) or timeline's (with its duration in ms) `pixelEffects`; callers pass an empty
// list when the key is absent. Throws UserError with the list sentence.
void validateEffects(const json::Value& effects, std::optional<double> timelineDuration = std::nullopt);

// The show's `pixelEffectPresets`; nullptr when absent. Throws UserError with the preset sentence.
void validatePresets(const json::Value* presets);

// A new effect of a known type: its label as name, direction "right", brightness 75, the type's
// default colours and parameters. Throws std::invalid_argument for an unknown type.
json::Value newPixelEffect(std::string_view type);

// The length a new timeline clip of this effect gets, in ms.
double defaultEffectLength(const json::Value& effect);

}  // namespace pellora::show
