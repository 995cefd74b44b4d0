// The C++ side of the pixel case tables (tests/vectors/show/pixel_*.json).
#include <limits>
#include <optional>

#include "common/json.hpp"
#include "show/pixel_controllers.hpp"
#include "show/pixel_effects.hpp"
#include "show/pixel_render.hpp"
#include "vectors/vector_runner.hpp"

namespace pellora::show {
namespace {

// A missing member and an explicit null look the same to the caller. The null value is static
// because the function returns a reference.
const json::Value& memberOrNull(const json::Value& input, std::string_view key) {
  static const json::Value absent;
  const json::Value* value = json::member(input, key);
  return value != nullptr ? *value : absent;
}

// The member must be present. The cast drops any fraction toward zero and is undefined for a
// number outside the 64-bit range, so the tables have to give whole numbers of ordinary size.
std::int64_t wholeMember(const json::Value& input, std::string_view key) {
  return static_cast<std::int64_t>(json::toNumber(input.at(key)));
}

// A look as controller ID -> list of [red, green, blue, white] per pixel.
json::Value lookToJson(const PixelLook& look) {
  json::Object result;
  for (const auto& [id, bytes] : look) {
    json::Array pixels;
    // Each step takes one four-byte pixel, so 8 bytes give two pixels. The bound is written as i +
    // 3 because subtracting from an unsigned size would wrap around for an empty buffer.
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
      pixels.push_back(json::Array{bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
    }
    result[id] = std::move(pixels);
  }
  return result;
}

PELLORA_VECTOR_FUNCTION("validatePixelControllers", [](const json::Value& input) -> json::Value {
  // The pointer is passed on as it is, so the validator can tell a missing member, which arrives
  // as a null pointer, from a member whose value is null.
  validatePixelControllers(json::member(input, "controllers"));
  return true;
});

PELLORA_VECTOR_FUNCTION("validateStrips", [](const json::Value& input) -> json::Value {
  const json::Value& controllers = memberOrNull(input, "controllers");
  // The two branches differ in kind, a reference and a temporary, so the list is copied into a
  // temporary. It lives until validateStrips returns, which is long enough for the call.
  validateStrips(memberOrNull(input, "strips"),
                 controllers.is_array() ? controllers.get_array() : json::Array());
  return true;
});

PELLORA_VECTOR_FUNCTION("validatePixelLevels", [](const json::Value& input) -> json::Value {
  validatePixelLevels(memberOrNull(input, "show"), memberOrNull(input, "pixelLevels"));
  return true;
});

PELLORA_VECTOR_FUNCTION("validateEffect",
                        [](const json::Value& input) -> json::Value { return validateEffect(input); });

PELLORA_VECTOR_FUNCTION("validateEffects", [](const json::Value& input) -> json::Value {
  const json::Value* duration = json::member(input, "timelineDuration");
  // Without a timeline duration the validator gets an empty optional, not a 0 that would read as a
  // timeline of no length. The optional type has to be named for the two branches to share a type.
  validateEffects(memberOrNull(input, "effects"),
                  duration != nullptr ? std::optional<double>(json::toNumber(*duration)) : std::nullopt);
  return true;
});

PELLORA_VECTOR_FUNCTION("validatePresets", [](const json::Value& input) -> json::Value {
  validatePresets(json::member(input, "presets"));
  return true;
});

// The painted ranges are the result, so a table case compares the whole list and not just the span
// that was painted.
PELLORA_VECTOR_FUNCTION("paintPixels", [](const json::Value& input) -> json::Value {
  return paintPixels(input.at("ranges").as_array(), wholeMember(input, "first"), wholeMember(input, "last"),
                     std::string_view(input.at("color").as_string()));
});

PELLORA_VECTOR_FUNCTION("pixelColorAt", [](const json::Value& input) -> json::Value {
  return json::String(pixelColorAt(input.at("ranges").as_array(), wholeMember(input, "pixel")));
});

PELLORA_VECTOR_FUNCTION("defaultEffectLength",
                        [](const json::Value& input) -> json::Value { return defaultEffectLength(input); });

PELLORA_VECTOR_FUNCTION("effectPoints", [](const json::Value& input) -> json::Value {
  json::Array result;
  for (const StripPoints& strip : effectPoints(input.at("show"), input.at("strips"))) {
    json::Array pixels;
    for (const PixelPoint& pixel : strip.pixels) {
      // The four numbers are told apart by position alone, so this order is part of the table
      // format.
      pixels.push_back(json::Array{pixel.x, pixel.y, pixel.along, pixel.offset});
    }
    result.push_back(
        json::Object{{"stripId", strip.stripId}, {"controllerId", strip.controllerId}, {"pixels", pixels}});
  }
  return result;
});

PELLORA_VECTOR_FUNCTION("createPixelRenderer", [](const json::Value& input) -> json::Value {
  // One renderer serves all the times of a case, in the order listed, so a case with several times
  // also shows that a render does not depend on the one before it. Missing pixel levels or effects
  // are passed as null.
  const PixelRenderer render = createPixelRenderer(input.at("show"), memberOrNull(input, "pixelLevels"),
                                                   memberOrNull(input, "effects"));
  json::Array looks;
  for (const json::Value& t : input.at("times").as_array())
    looks.push_back(lookToJson(render(json::toNumber(t))));
  return looks;
});

}  // namespace
}  // namespace pellora::show
