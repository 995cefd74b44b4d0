/*
 * Checks pixel controllers, the strips patched to them and the pixel ranges that scenes paint,
 * then edits those ranges and expands them into byte buffers. The validators build on each other:
 * strips and levels look up controllers by ID and measure ranges against `count`, so controllers
 * have to be checked first. A validator reports the first broken rule through `fail` and goes no
 * further. `paintPixels` turns one range list into another and `pixelColorAt` reads a single pixel
 * from such a list. `paintPixelLook` is the tolerant end of the path: it skips or clips data that
 * does not fit instead of refusing it.
 */
#include "show/pixel_controllers.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

// A double because it serves as a bound for JSON numbers. It also limits a look buffer to 4096 * 4
// = 16384 bytes.
constexpr double kMaxPixels = 4096;
constexpr std::size_t kMaxControllers = 16;
constexpr std::size_t kMaxStrips = 512;
// Stands for an unpainted pixel: painting with it removes ranges, and a pixel outside the ranges
// reads back as it.
constexpr std::string_view kOff = "00000000";

// Returns -1 for a character that is not a hexadecimal digit, so callers test for >= 0 before
// using the value.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Both coordinates must lie in 0 to 100, ends included. `z` is not looked at here. The test is
// written as a negated "inside", so a NaN would be refused too.
bool isPoint(const json::Value* point) {
  if (point == nullptr || !point->is_object()) return false;
  for (const std::string_view axis : {"x", "y"}) {
    const json::Value* value = json::member(*point, axis);
    if (value == nullptr || !json::isNumber(*value)) return false;
    const double number = json::toNumber(*value);
    if (!(number >= 0 && number <= 100)) return false;
  }
  return true;
}

// The browser compares strip ends with ===: numbers and strings by value, two absent heights as
// equal, objects never. An odd `z` is refused afterwards by the map's height check either way.
bool strictlyEqual(const json::Value* a, const json::Value* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (json::isNumber(*a) || json::isNumber(*b)) {
    return json::isNumber(*a) && json::isNumber(*b) && json::toNumber(*a) == json::toNumber(*b);
  }
  if (a->is_string() && b->is_string()) return a->get_string() == b->get_string();
  if (a->is_bool() && b->is_bool()) return a->get_bool() == b->get_bool();
  return a->is_null() && b->is_null();
}

// Height counts as part of the position: ends at x 10, y 20 with `z` 5 and 8 differ, so a vertical
// strip is accepted. A `z` on one end only also makes them differ, even when it is 0.
bool sameEnds(const json::Value& start, const json::Value& end) {
  for (const std::string_view axis : {"x", "y", "z"}) {
    if (!strictlyEqual(json::member(start, axis), json::member(end, axis))) return false;
  }
  return true;
}

// The member, or null when absent: for checks that refuse null and absence alike.
const json::Value& at(const json::Value& object, std::string_view key) {
  static const json::Value absent;
  const json::Value* value = json::member(object, key);
  return value != nullptr ? *value : absent;
}

std::string controllerName(const json::Value& controller) {
  return std::string(textField(controller, "name"));
}

// Copies the whole object so that the colour and other members survive a cut, and only the bounds
// change. `range` must be an object.
json::Object rangeWith(const json::Value& range, double start, double end) {
  json::Object copy = range.get_object();
  copy["start"] = start;
  copy["end"] = end;
  return copy;
}

// Pixel numbers of unchecked ranges are compared and shifted as doubles, as the browser does: a whole
// number such as 1e308 does not fit 64 bits.
double wholeOr(const json::Value& object, std::string_view key, double fallback) {
  const json::Value* value = json::member(object, key);
  if (value == nullptr || !json::isWhole(*value)) return fallback;
  return json::toNumber(*value);
}

}  // namespace

// The result refers into `show` or to the static empty list, so `show` must outlive it and keep
// its list unchanged while it is in use.
const json::Array& pixelControllersOf(const json::Value& show) {
  static const json::Array none;
  const json::Array* controllers = arrayField(show, "pixelControllers");
  return controllers != nullptr ? *controllers : none;
}

// An `id` that is not a string is passed over, so it matches nothing. The pointer refers into
// `controllers` and goes stale when that array is changed.
const json::Value* findPixelController(const json::Array& controllers, std::string_view id) {
  for (const json::Value& controller : controllers) {
    const json::Value* controllerId = json::member(controller, "id");
    if (controllerId != nullptr && controllerId->is_string() && controllerId->get_string() == id) {
      return &controller;
    }
  }
  return nullptr;
}

bool isPixelColor(const json::Value& value) {
  const auto text = json::stringOf(value);
  if (!text || text->size() != 8) return false;
  return std::all_of(text->begin(), text->end(), [](char c) { return hexValue(c) >= 0; });
}

// "ffc27a00" gives 255, 194, 122, 0. The size test stops reading at the end of a shorter text, and
// pairs that are missing or not hexadecimal leave their byte at 0.
std::array<std::uint8_t, 4> pixelColorBytes(std::string_view color) {
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t i = 0; i < 4 && 2 * i + 1 < color.size(); ++i) {
    const int high = hexValue(color[2 * i]);
    const int low = hexValue(color[2 * i + 1]);
    if (high >= 0 && low >= 0) bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return bytes;
}

void validatePixelController(const json::Value& controller) {
  const auto format = json::stringOf(at(controller, "format"));
  // Absent members arrive as null through `at`, so they are refused by the same tests as wrong
  // values. `format` has to be tested before it is dereferenced.
  const bool valid = isObject(controller) && isKey(at(controller, "id")) &&
                     isText(at(controller, "name"), 64) && isIpv4Host(at(controller, "host")) && format &&
                     (*format == "RGB" || *format == "RGBW") &&
                     json::isWholeIn(at(controller, "count"), 1, kMaxPixels);
  if (!valid) fail("Enter a valid pixel controller name, IPv4 address, format and pixel count.");
}

void validatePixelControllers(const json::Value* controllers) {
  if (controllers == nullptr) return;
  if (!isList(*controllers, kMaxControllers)) fail("Too many pixel controllers or invalid controller data.");
  const json::Array& list = controllers->get_array();
  // This pass comes first so that the duplicate checks below compare IDs and hosts already known
  // to be valid text. The sets hold views into the controllers, which stay untouched meanwhile.
  for (const json::Value& controller : list) validatePixelController(controller);
  std::unordered_set<std::string_view> ids;
  for (const json::Value& controller : list) {
    if (!ids.insert(textField(controller, "id")).second) fail(duplicateMessage("pixel controller ID"));
  }
  std::unordered_set<std::string_view> hosts;
  for (const json::Value& controller : list) {
    if (!hosts.insert(textField(controller, "host")).second)
      fail(duplicateMessage("pixel controller address"));
  }
}

void validateStrips(const json::Value& strips, const json::Array& controllers) {
  if (!isList(strips, kMaxStrips)) fail("Invalid pixel strip layout.");
  std::unordered_set<std::string_view> ids;
  // Per controller, the patched ranges seen so far: first pixel -> last pixel. They never overlap,
  // so the only candidates for an overlap are the neighbours of a new range's first pixel.
  std::map<std::string_view, std::map<std::int64_t, std::int64_t>> patched;
  for (const json::Value& strip : strips.get_array()) {
    // An absent lock is fine, but a present one must be true or false, so null fails.
    const json::Value* locked = json::member(strip, "locked");
    if (locked != nullptr && !locked->is_bool()) fail("Invalid strip position lock.");

    const json::Value* id = json::member(strip, "id");
    const json::Value* name = json::member(strip, "name");
    const json::Value* start = json::member(strip, "start");
    const json::Value* end = json::member(strip, "end");
    // The order matters: `isKey` has to accept the ID before its text is read for the duplicate
    // lookup. A repeated ID gets the same message as a missing name or an end outside the room.
    const bool placed = isObject(strip) && id != nullptr && isKey(*id) && !ids.contains(id->get_string()) &&
                        name != nullptr && isText(*name, 64) && isPoint(start) && isPoint(end);
    if (!placed) fail("Give the strip a name and place both ends inside the room.");
    ids.insert(id->get_string());

    // Both pointers are known to be set here, because `isPoint` refuses nullptr and `fail` does
    // not return.
    if (sameEnds(*start, *end)) fail("The strip endpoints must be in different positions.");

    const json::Value* patch = json::member(strip, "patch");
    // A strip without `patch` is valid and takes no pixels. A null `patch` is not absent: it finds
    // no controller below and fails.
    if (patch == nullptr) continue;
    const json::Value* controllerId = patch->is_object() ? json::member(*patch, "controllerId") : nullptr;
    const json::Value* controller =
        controllerId != nullptr && controllerId->is_string()
            ? findPixelController(controllers, std::string_view(controllerId->get_string()))
            : nullptr;
    const json::Value* count = controller != nullptr ? json::member(*controller, "count") : nullptr;
    // With no usable count this is 0, and no first pixel can lie between 1 and 0, so the range is
    // refused.
    const double pixels = count != nullptr && json::isNumber(*count) ? json::toNumber(*count) : 0;
    const json::Value* firstValue = patch->is_object() ? json::member(*patch, "first") : nullptr;
    const json::Value* lastValue = patch->is_object() ? json::member(*patch, "last") : nullptr;
    // `first` is checked before it becomes the lower bound for `last`. Equal values pass, giving a
    // strip of one pixel.
    if (controller == nullptr || firstValue == nullptr || lastValue == nullptr ||
        !json::isWholeIn(*firstValue, 1, pixels) ||
        !json::isWholeIn(*lastValue, json::toNumber(*firstValue), pixels)) {
      fail("The strip pixel range must fit its controller.");
    }
    const auto first = static_cast<std::int64_t>(json::toNumber(*firstValue));
    const auto last = static_cast<std::int64_t>(json::toNumber(*lastValue));
    auto& ranges = patched[std::string_view(controllerId->get_string())];
    // Finds the nearest range starting at or after `first`. With 1-50 and 101-150 patched, a new
    // 40-60 clears 101 but meets the previous range, as 50 >= 40. A new 51-100 passes both tests
    // and fills the gap exactly.
    const auto after = ranges.lower_bound(first);
    const bool overlapsNext = after != ranges.end() && after->first <= last;
    const bool overlapsPrevious = after != ranges.begin() && std::prev(after)->second >= first;
    if (overlapsNext || overlapsPrevious) fail("That pixel range is already assigned to another strip.");
    // Added only after both tests pass, which keeps the stored ranges apart and the neighbour
    // lookup sufficient for the next strip.
    ranges.emplace(first, last);
  }
}

void validatePixelLevels(const json::Value& show, const json::Value& pixelLevels) {
  if (!isObject(pixelLevels)) fail("Pixel levels must be an object.");
  const json::Array& controllers = pixelControllersOf(show);
  const json::Object& levels = pixelLevels.get_object();
  for (const std::string_view key : json::jsKeys(levels)) {
    const json::Value* controller = findPixelController(controllers, key);
    if (controller == nullptr) fail("A scene references an unknown pixel controller.");
    const json::Value* countValue = json::member(*controller, "count");
    const double count =
        countValue != nullptr && json::isNumber(*countValue) ? json::toNumber(*countValue) : 0;
    // The key was taken from `levels` itself, so the lookup cannot come back empty.
    const json::Value& ranges = *levels.if_contains(key);
    // Each range covers at least one pixel, so a list longer than the pixel count cannot fit and
    // is refused without walking it.
    if (!ranges.is_array() || static_cast<double>(ranges.get_array().size()) > count) {
      fail("Invalid pixel ranges for " + controllerName(*controller) + ".");
    }
    // Moving this bound forward enforces sorting and separation together. After a range 1-10 the
    // next may start at 11 or later, so 10-20 fails, and so does a list in the wrong order. Gaps
    // are allowed.
    double previousEnd = 0;
    for (const json::Value& range : ranges.get_array()) {
      const json::Value* start = json::member(range, "start");
      const json::Value* end = json::member(range, "end");
      const json::Value* color = json::member(range, "color");
      const bool fits = start != nullptr && json::isWholeIn(*start, previousEnd + 1, count) &&
                        end != nullptr && json::isWholeIn(*end, json::toNumber(*start), count) &&
                        color != nullptr && isPixelColor(*color);
      if (!fits)
        fail("Pixel ranges must have valid colors and fit without overlap on " + controllerName(*controller) +
             ".");
      previousEnd = json::toNumber(*end);
    }
  }
}

// Cuts the painted span out of the old ranges, adds the new one, then sorts and merges. Painting
// 4-6 blue over red 1-10 gives red 1-3, blue 4-6 and red 7-10. The input list is left unchanged.
json::Array paintPixels(const json::Array& ranges, std::int64_t first, std::int64_t last,
                        std::string_view color) {
  if (first < 1 || last < first) throw std::invalid_argument("paintPixels needs 1 <= first <= last");
  json::Array kept;
  for (const json::Value& range : ranges) {
    const double start = wholeOr(range, "start", 0);
    const double end = wholeOr(range, "end", 0);
    const auto from = static_cast<double>(first);
    const auto to = static_cast<double>(last);
    // Ranges outside the span are kept whole. One without a whole `end` reads as 0, which lies
    // below any permitted `first`, so it also passes through unchanged.
    if (end < from || start > to) {
      kept.push_back(range);
      continue;
    }
    // Both tests can hold for one range, which then splits in two. When neither holds, the range
    // lies entirely under the paint and disappears.
    if (start < from) kept.push_back(rangeWith(range, start, from - 1));
    if (end > to) kept.push_back(rangeWith(range, to + 1, end));
  }
  // Erasing adds nothing, so the cut made above stays as a gap.
  if (color != kOff) {
    kept.push_back(json::Object{{"start", first}, {"end", last}, {"color", color}});
  }
  // The new range was appended last, and the merge below compares only with the entry before it,
  // so the list must be in pixel order first.
  std::stable_sort(kept.begin(), kept.end(), [](const json::Value& a, const json::Value& b) {
    return wholeOr(a, "start", 0) < wholeOr(b, "start", 0);
  });
  json::Array merged;
  for (json::Value& range : kept) {
    if (!merged.empty()) {
      json::Value& previous = merged.back();
      const bool touching = wholeOr(previous, "end", 0) + 1 == wholeOr(range, "start", 0);
      // Colours are compared as text, so "FF000000" and "ff000000" stay separate ranges although
      // their bytes are equal.
      if (touching && textField(previous, "color") == textField(range, "color")) {
        // The earlier range grows and keeps its other members; those of the later one are dropped.
        previous.get_object()["end"] = wholeOr(range, "end", 0);
        continue;
      }
    }
    merged.push_back(std::move(range));
  }
  return merged;
}

std::string pixelColorAt(const json::Array& ranges, std::int64_t pixel) {
  for (const json::Value& range : ranges) {
    // The first range holding the pixel wins. A missing `end` reads as -1, so such a range holds
    // no pixel number.
    if (wholeOr(range, "start", 0) <= static_cast<double>(pixel) &&
        static_cast<double>(pixel) <= wholeOr(range, "end", -1)) {
      return std::string(textField(range, "color"));
    }
  }
  return std::string(kOff);
}

PixelLook paintPixelLook(const json::Array& controllers, const json::Value& pixelLevels) {
  PixelLook look;
  for (const json::Value& controller : controllers) {
    const auto count = wholeIn(at(controller, "count"), 1, kMaxPixels);
    const json::Value* id = json::member(controller, "id");
    // A controller without a usable count or a text ID gets no buffer at all, so callers must
    // expect its key to be missing.
    if (!count || id == nullptr || !id->is_string()) continue;
    const std::string_view key = id->get_string();
    if (look.contains(key)) continue;  // the first controller with an ID is the one lookups find
    std::vector<std::uint8_t>& buffer = look[std::string(key)];
    // Zeroed before the ranges are looked at, so a controller with nothing painted still has a
    // full buffer of dark pixels.
    buffer.assign(static_cast<std::size_t>(*count) * 4, 0);
    const json::Value* ranges = json::member(pixelLevels, key);
    if (ranges == nullptr || !ranges->is_array()) continue;
    for (const json::Value& range : ranges->get_array()) {
      const json::Value* color = json::member(range, "color");
      if (color == nullptr || !isPixelColor(*color)) continue;
      const auto bytes = pixelColorBytes(color->get_string());
      // Clipping is done in doubles, before the conversion to an integer, because an unchecked
      // bound may be too large for 64 bits. On 10 pixels, a range 0-20 becomes 1-10.
      const double start = std::max(wholeOr(range, "start", 0), 1.0);
      const double end = std::min(wholeOr(range, "end", 0), static_cast<double>(*count));
      if (start > end) continue;
      for (auto pixel = static_cast<std::int64_t>(start); static_cast<double>(pixel) <= end; ++pixel) {
        // Pixel numbers start at 1 and offsets at 0, so pixel 3 fills bytes 8 to 11. Where
        // unchecked ranges overlap, the later one overwrites the earlier.
        std::copy(bytes.begin(), bytes.end(), buffer.begin() + (pixel - 1) * 4);
      }
    }
  }
  return look;
}

}  // namespace pellora::show
