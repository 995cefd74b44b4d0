// Pixel controllers, the strips patched to them on the sanctuary map, and the static pixel ranges a
// cue paints on them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace pellora::show {

// Controller ID -> look buffer of 4 bytes (red, green, blue, white) per pixel, pixel 1 first. The
// look keeps a white byte for every controller whatever its format; frames drop it for RGB.
using PixelLook = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

// The show's `pixelControllers`, or an empty list when it has none (or something that is not a list).
const json::Array& pixelControllersOf(const json::Value& show);

// The first controller whose `id` is exactly `id`, else nullptr.
const json::Value* findPixelController(const json::Array& controllers, std::string_view id);

// Eight hexadecimal digits, either case: red, green, blue and white bytes.
bool isPixelColor(const json::Value& value);

// The four bytes of a colour that passed isPixelColor.
std::array<std::uint8_t, 4> pixelColorBytes(std::string_view color);

// One controller: throws UserError with the controller sentence.
void validatePixelController(const json::Value& controller);

// The show's `pixelControllers` as a whole: `controllers` is nullptr when the key is absent (which
// counts as none); null or anything but a list of at most 16 fails; then each controller in order,
// then unique IDs, then unique hosts.
void validatePixelControllers(const json::Value* controllers);

// The sanctuary map's `strips` against the show's (already checked) controllers. Strip heights are
// checked with the map's other heights, not here.
void validateStrips(const json::Value& strips, const json::Array& controllers);

// A cue's or audition's `pixels` object against the show's controllers.
void validatePixelLevels(const json::Value& show, const json::Value& pixelLevels);

// Paints pixels first..last (1-based, first <= last) with `color` over a valid range list and returns
// the new list: sorted, with touching ranges of equal colour text merged. "00000000" erases.
// Throws std::invalid_argument when first or last is not a pixel number or first > last.
json::Array paintPixels(const json::Array& ranges, std::int64_t first, std::int64_t last,
                        std::string_view color);

// The colour of the range holding `pixel`, or "00000000".
std::string pixelColorAt(const json::Array& ranges, std::int64_t pixel);

// Every controller's look buffer with the given pixel ranges painted in; all other bytes 0. Ranges
// that do not fit (never in a checked show) are clipped to the controller or left out.
PixelLook paintPixelLook(const json::Array& controllers, const json::Value& pixelLevels);

}  // namespace pellora::show
