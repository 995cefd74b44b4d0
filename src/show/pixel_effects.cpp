/*
 * Keeps the fixed tables of effect types, directions and parameter ranges, and checks effect JSON
 * against them. validateEffect covers the settings that effects and presets share; validateEffects
 * adds ID, strip selection and timing for each entry of a list, while validatePresets adds name
 * uniqueness. newPixelEffect builds its object from the same type table, so the defaults there
 * have to satisfy the limits the checks apply. The renderer calls validateEffect before it
 * prepares an effect and then reads settings without checking them again, so loosening a rule here
 * also changes what reaches its arithmetic.
 */
#include "show/pixel_effects.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "common/js_lower_case.hpp"
#include "common/text.hpp"
#include "show/pixel_controllers.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

constexpr std::size_t kMaxEffects = 32;
constexpr std::size_t kMaxPresets = 64;
constexpr std::size_t kMaxSelectedStrips = 512;

// Inclusive ranges shared by the types that have the parameter. Several bounds keep the renderer's
// divisions away from zero: it divides by midpoint and by 100 minus midpoint (as fractions), and
// by period, width and block. Softness, trail and hold may be 0. A type's parameter must also be
// listed here, because validateEffect finds parameters by walking this table.
constexpr std::array<PixelEffectParameter, 8> kParameters{{
    {"midpoint", 1, 99},
    {"block", 1, 32},
    {"period", 100, 3'600'000},
    {"hold", 0, 3'600'000},
    {"softness", 0, 100},
    {"width", 1, 100},
    {"spacing", 1, 16},
    {"trail", 0, 100},
}};

constexpr std::array<PixelParameterDefault, 0> kSolidParameters{};
constexpr std::array<PixelParameterDefault, 1> kGradientParameters{{{"midpoint", 50}}};
constexpr std::array<PixelParameterDefault, 1> kAlternateParameters{{{"block", 1}}};
constexpr std::array<PixelParameterDefault, 2> kFadeParameters{{{"period", 4000}, {"hold", 2000}}};
constexpr std::array<PixelParameterDefault, 2> kWipeParameters{{{"period", 5000}, {"softness", 20}}};
constexpr std::array<PixelParameterDefault, 2> kWaveParameters{{{"period", 6000}, {"width", 32}}};
constexpr std::array<PixelParameterDefault, 3> kChaseParameters{
    {{"period", 6000}, {"spacing", 4}, {"trail", 45}}};

constexpr std::array<std::string_view, 1> kSolidColors{"ffc27a00"};
constexpr std::array<std::string_view, 2> kBlueVioletColors{"1840ea00", "862ec900"};
constexpr std::array<std::string_view, 2> kWipeColors{"ff880000", "ffffff00"};
// In wave and chase the first colour shows at mix 0 and the second at mix 1, so the crest or head
// takes the second colour and the rest of the strip the first.
constexpr std::array<std::string_view, 2> kWaveColors{"00000000", "215df700"};
constexpr std::array<std::string_view, 2> kChaseColors{"00000000", "ffc27a00"};

// The two numbers are the fewest and most colours. The optional bool does two jobs: having a value
// means the effect must carry `repeat`, and the value is the default for a new effect. The spans
// point into the arrays above, which live as long as the program.
const std::array<PixelEffectTypeInfo, 7> kTypes{{
    {PixelEffectType::Solid, "solid", "Solid Wash", 1, 1, kSolidParameters, std::nullopt, kSolidColors},
    {PixelEffectType::Gradient, "gradient", "Gradient", 2, 3, kGradientParameters, std::nullopt,
     kBlueVioletColors},
    {PixelEffectType::Alternate, "alternate", "Alternating Strips", 2, 3, kAlternateParameters, std::nullopt,
     kBlueVioletColors},
    {PixelEffectType::Fade, "fade", "Color Fade", 2, 3, kFadeParameters, true, kBlueVioletColors},
    {PixelEffectType::Wipe, "wipe", "Wipe", 2, 2, kWipeParameters, false, kWipeColors},
    {PixelEffectType::Wave, "wave", "Wave", 2, 2, kWaveParameters, true, kWaveColors},
    {PixelEffectType::Chase, "chase", "Chase", 2, 2, kChaseParameters, true, kChaseColors},
}};

constexpr std::array<PixelDirectionInfo, 7> kDirections{{
    {PixelDirection::Right, "right", "Left to right"},
    {PixelDirection::Left, "left", "Right to left"},
    {PixelDirection::Down, "down", "Top to bottom"},
    {PixelDirection::Up, "up", "Bottom to top"},
    {PixelDirection::Center, "center", "Center out"},
    {PixelDirection::Along, "along", "Along each strip"},
    {PixelDirection::Reverse, "reverse", "Reverse each strip"},
}};

// Gives a shared null value for a missing key, so the type checks refuse absent and null alike.
// Where presence itself matters, the code calls json::member instead.
const json::Value& at(const json::Value& object, std::string_view key) {
  static const json::Value absent;
  const json::Value* value = json::member(object, key);
  return value != nullptr ? *value : absent;
}

bool hasParameter(const PixelEffectTypeInfo& type, std::string_view name) {
  for (const auto& parameter : type.parameters) {
    if (parameter.name == name) return true;
  }
  return false;
}

// The end must be at least one above the start: [99, 100] passes and [50, 50] fails. The renderer
// divides by the difference, so an empty section must not get through.
bool isSection(const json::Value& section) {
  if (!section.is_array() || section.get_array().size() != 2) return false;
  const json::Value& a = section.get_array()[0];
  const json::Value& b = section.get_array()[1];
  return json::isWholeIn(a, 0, 99) && json::isWholeIn(b, json::toNumber(a) + 1, 100);
}

bool isStripSelection(const json::Value& strips) {
  if (!isList(strips, kMaxSelectedStrips, 1)) return false;
  // The views point into the JSON strings, which outlive this set.
  std::unordered_set<std::string_view> seen;
  for (const json::Value& id : strips.get_array()) {
    const auto text = json::stringOf(id);
    if (!text || !isEffectIdText(*text) || !seen.insert(*text).second) return false;
  }
  return true;
}

// Without a duration both keys must be absent. With a duration of 10000, start may be 0 to 9999
// and end may be start + 1 to 10000, so a clip lasts at least 1 ms and may finish exactly with the
// timeline.
bool hasTiming(const json::Value& effect, std::optional<double> duration) {
  const json::Value* start = json::member(effect, "start");
  const json::Value* end = json::member(effect, "end");
  if (!duration) return start == nullptr && end == nullptr;
  return start != nullptr && end != nullptr && json::isWholeIn(*start, 0, *duration - 1) &&
         json::isWholeIn(*end, json::toNumber(*start) + 1, *duration);
}

}  // namespace

std::span<const PixelEffectTypeInfo> pixelEffectTypes() {
  return kTypes;
}
std::span<const PixelDirectionInfo> pixelDirections() {
  return kDirections;
}
std::span<const PixelEffectParameter> pixelEffectParameters() {
  return kParameters;
}

// Exact, case-sensitive match. The pointer goes into the static table, so callers may keep it.
const PixelEffectTypeInfo* findPixelEffectType(std::string_view type) {
  for (const auto& info : kTypes) {
    if (info.type == type) return &info;
  }
  return nullptr;
}

const PixelDirectionInfo* findPixelDirection(std::string_view direction) {
  for (const auto& info : kDirections) {
    if (info.direction == direction) return &info;
  }
  return nullptr;
}

bool isEffectIdText(std::string_view text) {
  const auto lowerAlnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  // The empty test has to come before text[0] is read.
  if (text.empty() || text.size() > 64 || !lowerAlnum(text[0])) return false;
  for (const char c : text.substr(1)) {
    if (!lowerAlnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

bool validateEffect(const json::Value& effect) {
  if (!isObject(effect)) return false;
  const auto typeName = json::stringOf(at(effect, "type"));
  const PixelEffectTypeInfo* type = typeName ? findPixelEffectType(*typeName) : nullptr;
  if (type == nullptr || !isText(at(effect, "name"), 64)) return false;
  const auto direction = json::stringOf(at(effect, "direction"));
  if (!direction || findPixelDirection(*direction) == nullptr) return false;
  if (!json::isWholeIn(at(effect, "brightness"), 0, 100)) return false;

  const json::Value& colors = at(effect, "colors");
  // isList takes the maximum before the minimum.
  if (!isList(colors, type->maxColors, type->minColors)) return false;
  for (const json::Value& color : colors.get_array()) {
    if (!isPixelColor(color)) return false;
  }

  // Optional: without it the renderer covers the whole axis, 0 to 1.
  const json::Value* section = json::member(effect, "section");
  if (section != nullptr && !isSection(*section)) return false;

  for (const auto& parameter : kParameters) {
    const json::Value* value = json::member(effect, parameter.name);
    // Presence must match the type exactly: a wave without `width` fails, and so does a solid wash
    // with a `period`. Walking every known parameter, not just the type's own, is what catches the
    // extra ones.
    if ((value != nullptr) != hasParameter(*type, parameter.name)) return false;
    if (value != nullptr && !json::isWholeIn(*value, parameter.low, parameter.high)) return false;
  }

  const json::Value* repeat = json::member(effect, "repeat");
  // Same rule as for the parameters: `repeat` is required for types that have it and refused for
  // the others.
  if ((repeat != nullptr) != type->repeat.has_value()) return false;
  return repeat == nullptr || repeat->is_bool();
}

void validateEffects(const json::Value& effects, std::optional<double> timelineDuration) {
  constexpr const char* kMessage = "Choose a valid pixel effect, strip selection and timing.";
  if (!isList(effects, kMaxEffects)) fail(kMessage);
  std::unordered_set<std::string_view> ids;
  for (const json::Value& effect : effects.get_array()) {
    if (!validateEffect(effect)) fail(kMessage);
    const auto id = json::stringOf(at(effect, "id"));
    // IDs need to be unique only within this one list.
    if (!id || !isEffectIdText(*id) || !ids.insert(*id).second) fail(kMessage);
    if (!isStripSelection(at(effect, "strips")) || !hasTiming(effect, timelineDuration)) fail(kMessage);
  }
}

void validatePresets(const json::Value* presets) {
  if (presets == nullptr) return;
  constexpr const char* kMessage = "Pixel presets need unique names and valid effect settings.";
  if (!isList(*presets, kMaxPresets)) fail(kMessage);
  // Owns its strings, unlike the ID sets above, because the trimmed, lower-cased names are
  // temporaries. " Warm " and "warm" count as the same name.
  std::unordered_set<std::string> names;
  for (const json::Value& preset : presets->get_array()) {
    if (!validateEffect(preset)) fail(kMessage);
    const std::string_view name = at(preset, "name").get_string();
    if (!names.insert(text::jsToLowerCase(text::jsTrim(name))).second) fail(kMessage);
  }
}

// The result has no `id`, `strips`, `start` or `end`; the caller has to add the ID and strips, and
// the times for a timeline, before validateEffects accepts it.
json::Value newPixelEffect(std::string_view typeName) {
  const PixelEffectTypeInfo* type = findPixelEffectType(typeName);
  if (type == nullptr) throw std::invalid_argument("unknown pixel effect type " + std::string(typeName));
  json::Object effect;
  effect["type"] = type->type;
  effect["name"] = type->label;
  effect["direction"] = "right";
  effect["brightness"] = 75;
  json::Array colors;
  for (const std::string_view color : type->defaultColors) colors.emplace_back(color);
  effect["colors"] = std::move(colors);
  // The table holds doubles; the cast stores them as JSON integers.
  for (const auto& parameter : type->parameters)
    effect[parameter.name] = static_cast<std::int64_t>(parameter.value);
  if (type->repeat) effect["repeat"] = *type->repeat;
  return effect;
}

// One full run of the effect, or 5000 for types without a period. A fade takes period plus hold
// for each colour change, as the renderer's fadeStep counts it.
double defaultEffectLength(const json::Value& effect) {
  const json::Value& period = at(effect, "period");
  if (!json::isNumber(period)) return 5000;
  if (textField(effect, "type") != "fade") return json::toNumber(period);
  const json::Value& hold = at(effect, "hold");
  const json::Value& colors = at(effect, "colors");
  const json::Value& repeat = at(effect, "repeat");
  const double count = colors.is_array() ? static_cast<double>(colors.get_array().size()) : 0;
  const bool repeats = repeat.is_bool() && repeat.get_bool();
  // A repeating fade also changes from the last colour back to the first. With period 4000, hold
  // 2000 and two colours, that makes 2 × 6000 = 12000 ms, against 6000 ms without repeat.
  const double transitions = repeats ? count : count - 1;
  return (json::toNumber(period) + (json::isNumber(hold) ? json::toNumber(hold) : 0)) * transitions;
}

}  // namespace pellora::show
