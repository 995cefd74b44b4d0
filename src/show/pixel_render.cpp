#include "show/pixel_render.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/text.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

// Spans below this count as a single point: the selected strips are normalised to 0.5 there, and a
// section's edges are widened by it so that a pixel exactly on an edge is never lost to rounding.
constexpr double kTiny = 0.00000001;
constexpr double kHeadLength = 0.18;

double clamp01(double value) {
  return std::min(1.0, std::max(0.0, value));
}

double smooth(double e) {
  return e * e * (3 - 2 * e);
}

double numberAt(const json::Value& object, std::string_view key, double fallback = 0) {
  const json::Value* value = json::member(object, key);
  return value != nullptr && json::isNumber(*value) ? json::toNumber(*value) : fallback;
}

std::optional<std::string_view> stringAt(const json::Value& object, std::string_view key) {
  const json::Value* value = json::member(object, key);
  return value != nullptr ? json::stringOf(*value) : std::nullopt;
}

// JavaScript's string order: by UTF-16 code units. UTF-8 bytes order strings by code point, which
// differs from it where a character above U+FFFF (two units from 0xD800) meets one from U+E000.
std::u16string utf16Units(std::string_view text) {
  std::u16string units;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t codePoint = text::decodeUtf8(text, pos);
    if (codePoint >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(codePoint));
    }
  }
  return units;
}

bool utf16Less(std::string_view a, std::string_view b) {
  return utf16Units(a) < utf16Units(b);
}

double normalise(double value, double low, double high) {
  return high - low > kTiny ? clamp01((value - low) / (high - low)) : 0.5;
}

struct Point3 {
  double x;
  double y;
  double z;
};

Point3 pointOf(const json::Value& strip, std::string_view key) {
  const json::Value* point = json::member(strip, key);
  if (point == nullptr) return {0, 0, 0};
  return {numberAt(*point, "x"), numberAt(*point, "y"), numberAt(*point, "z")};
}

struct SelectedStrip {
  std::string_view id;
  std::string_view controllerId;
  std::int64_t first;
  std::int64_t last;
  Point3 start;
  Point3 end;
};

double axisValue(PixelDirection direction, const PixelPoint& point) {
  switch (direction) {
    case PixelDirection::Right:
      return point.x;
    case PixelDirection::Left:
      return 1 - point.x;
    case PixelDirection::Down:
      return point.y;
    case PixelDirection::Up:
      return 1 - point.y;
    case PixelDirection::Center:
      return 2 * std::abs(point.x - 0.5);
    case PixelDirection::Along:
      return point.along;
    case PixelDirection::Reverse:
      return 1 - point.along;
  }
  return point.x;
}

PixelColor colorOf(std::string_view text) {
  const auto bytes = pixelColorBytes(text);
  return {static_cast<double>(bytes[0]), static_cast<double>(bytes[1]), static_cast<double>(bytes[2]),
          static_cast<double>(bytes[3])};
}

// The colour fade of a "fade" effect at local time t: the pair of colours and the mix between them.
struct Mix {
  const PixelColor* a;
  const PixelColor* b;
  double m;
};

Mix fadeStep(const PreparedEffect& effect, double t) {
  const auto k = static_cast<double>(effect.colors.size());
  const double transitions = effect.repeat ? k : k - 1;
  const double step = effect.period + effect.hold;
  const double total = transitions * step;
  const double local = effect.repeat ? std::fmod(t, total) : std::min(t, total);
  const double c = std::min(transitions - 1, std::floor(local / step));
  const auto from = static_cast<std::size_t>(c);
  const auto to = (from + 1) % effect.colors.size();
  return {&effect.colors[from], &effect.colors[to], clamp01((local - c * step) / effect.period)};
}

// The mix of one covered pixel at phase f. A and B default to the first two colours (B = A when
// there is one), m to 0.
Mix pixelMix(const PreparedEffect& effect, const EffectPixel& pixel, double f, const Mix& fade) {
  const PixelColor* first = &effect.colors[0];
  const PixelColor* second = effect.colors.size() > 1 ? &effect.colors[1] : first;
  const double x = pixel.position;
  switch (effect.type) {
    case PixelEffectType::Solid:
    case PixelEffectType::Alternate:
      return {&effect.colors[pixel.colorIndex], &effect.colors[pixel.colorIndex], 0};
    case PixelEffectType::Gradient: {
      const double midpoint = effect.midpoint / 100;
      if (effect.colors.size() == 3) {
        if (x > midpoint) return {&effect.colors[1], &effect.colors[2], (x - midpoint) / (1 - midpoint)};
        return {first, second, x / midpoint};
      }
      if (x <= midpoint) return {first, second, x / midpoint * 0.5};
      return {first, second, 0.5 + (x - midpoint) / (1 - midpoint) * 0.5};
    }
    case PixelEffectType::Fade:
      return fade;
    case PixelEffectType::Wipe: {
      const double softness = effect.softness / 100;
      double m = 0;
      if (f == 0) {
        m = 0;
      } else if (f == 1) {
        m = 1;
      } else if (softness > 0) {
        m = smooth(clamp01((f * (1 + softness) - x) / softness));
      } else {
        m = f >= x ? 1 : 0;
      }
      return {first, second, m};
    }
    case PixelEffectType::Wave: {
      const double width = effect.width / 100;
      const double crest = -width / 2 + (1 + width) * f;
      return {first, second, smooth(clamp01(1 - std::abs(x - crest) * 2 / width))};
    }
    case PixelEffectType::Chase: {
      const double v = (x - f) * effect.spacing;
      double d = v - std::floor(v);
      if (d >= 1) d = 0;  // a tiny negative v rounds up to 1; the fractional part stays below 1
      const double tail = effect.trail / 100 * 0.82;
      double m = 0;
      if (d < kHeadLength) {
        m = smooth(d / kHeadLength);
      } else if (tail > 0) {
        m = smooth(clamp01(1 - (d - kHeadLength) / tail));
      }
      return {first, second, m};
    }
  }
  return {first, second, 0};
}

// Math.round for the non-negative values mixing gives, inline because it runs for every byte of
// every covered pixel each frame.
std::uint8_t channelByte(double a, double b, double m, double brightness) {
  const double value = (a + (b - a) * m) * brightness;
  // Truncation is floor here: the value is never negative.
  double rounded = static_cast<double>(static_cast<std::int32_t>(value));
  if (value - rounded >= 0.5) rounded += 1;
  return static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, rounded)));
}

using PixelBytes = std::array<std::uint8_t, 4>;

PixelBytes mixBytes(const Mix& mix, double brightness) {
  PixelBytes bytes;
  for (std::size_t channel = 0; channel < 4; ++channel) {
    bytes[channel] = channelByte((*mix.a)[channel], (*mix.b)[channel], mix.m, brightness);
  }
  return bytes;
}

// Pixels already painted in this frame by a later-starting effect: one flag per pixel of every
// buffer of the look, and how many are still unpainted, so that once the top effects cover every
// pixel the ones beneath are not even visited.
class PaintedPixels {
 public:
  explicit PaintedPixels(const PixelLook& look) {
    std::size_t total = 0;
    for (const auto& [id, bytes] : look) {
      buffers_.push_back({&bytes, total, bytes.size() / 4});
      total += bytes.size() / 4;
    }
    flags_.assign(total, 0);
    unpainted_ = total;
  }

  bool done() const { return unpainted_ == 0; }

  struct Buffer {
    const std::vector<std::uint8_t>* bytes;
    std::size_t first;  // index of its first pixel in flags_
    std::size_t left;   // pixels of this buffer nobody painted yet
  };

  Buffer* find(const std::vector<std::uint8_t>& bytes) {
    for (Buffer& buffer : buffers_) {
      if (buffer.bytes == &bytes) return &buffer;
    }
    return nullptr;
  }

  // Marks the pixel painted; false when it already was.
  bool claim(Buffer& buffer, std::size_t pixel) {
    std::uint8_t& flag = flags_[buffer.first + pixel];
    if (flag != 0) return false;
    flag = 1;
    --buffer.left;
    --unpainted_;
    return true;
  }

 private:
  std::vector<Buffer> buffers_;
  std::vector<std::uint8_t> flags_;
  std::size_t unpainted_ = 0;
};

// Calls paint(buffer bytes of the pixel, pixel) for every covered pixel that exists in the look. With
// `painted`, pixels are visited last to first and only those nobody painted yet, each then marked:
// visiting the effects from the last-starting one back gives the same look as painting them all in
// order, but every pixel is worked out once instead of once per effect stacked on it.
template <typename Paint>
void forEachPixel(const PreparedEffect& effect, PixelLook& look, PaintedPixels* painted, Paint paint) {
  for (const EffectControllerPixels& controller : effect.controllers) {
    const auto found = look.find(controller.controllerId);
    if (found == look.end()) continue;
    std::vector<std::uint8_t>& buffer = found->second;
    if (painted == nullptr) {
      for (const EffectPixel& pixel : controller.pixels) {
        if (pixel.offset + 4 <= buffer.size()) paint(buffer.data() + pixel.offset, pixel);
      }
      continue;
    }
    PaintedPixels::Buffer* marks = painted->find(buffer);
    if (marks == nullptr) continue;  // not a buffer of this look: nothing to paint
    for (auto pixel = controller.pixels.rbegin(); pixel != controller.pixels.rend() && marks->left > 0;
         ++pixel) {
      if (pixel->offset + 4 > buffer.size()) continue;
      if (painted->claim(*marks, pixel->offset / 4)) paint(buffer.data() + pixel->offset, *pixel);
    }
  }
}

void paintEffect(const PreparedEffect& effect, PixelLook& look, double t, PaintedPixels* painted) {
  if (effect.controllers.empty() || effect.colors.empty()) return;
  if (!(t >= 0)) t = 0;
  double f = 0;
  if (effect.hasPeriod) {
    f = effect.repeat ? std::fmod(t, effect.period) / effect.period : clamp01(t / effect.period);
  }

  // Solid, alternating and fading colours are the same for every pixel of a block: work their bytes
  // out once per frame. The arithmetic is the same as for a single pixel, so are the bytes.
  if (effect.type == PixelEffectType::Solid || effect.type == PixelEffectType::Alternate) {
    std::vector<PixelBytes> blocks;
    for (const PixelColor& color : effect.colors)
      blocks.push_back(mixBytes({&color, &color, 0}, effect.brightness));
    forEachPixel(effect, look, painted, [&](std::uint8_t* bytes, const EffectPixel& pixel) {
      std::copy(blocks[pixel.colorIndex].begin(), blocks[pixel.colorIndex].end(), bytes);
    });
    return;
  }
  if (effect.type == PixelEffectType::Fade) {
    const PixelBytes faded = mixBytes(fadeStep(effect, t), effect.brightness);
    forEachPixel(effect, look, painted, [&](std::uint8_t* bytes, const EffectPixel&) {
      std::copy(faded.begin(), faded.end(), bytes);
    });
    return;
  }
  const Mix none{nullptr, nullptr, 0};
  forEachPixel(effect, look, painted, [&](std::uint8_t* bytes, const EffectPixel& pixel) {
    const PixelBytes mixed = mixBytes(pixelMix(effect, pixel, f, none), effect.brightness);
    std::copy(mixed.begin(), mixed.end(), bytes);
  });
}

}  // namespace

std::vector<StripPoints> effectPoints(const json::Value& show, const json::Value& stripIds) {
  std::vector<StripPoints> result;
  const json::Value* map = json::member(show, "sanctuaryMap");
  const json::Array* strips = map != nullptr ? arrayField(*map, "strips") : nullptr;
  if (strips == nullptr || !stripIds.is_array()) return result;
  std::unordered_set<std::string_view> wanted;
  for (const json::Value& id : stripIds.get_array()) {
    if (id.is_string()) wanted.insert(id.get_string());
  }

  std::vector<SelectedStrip> selected;
  for (const json::Value& strip : *strips) {
    const auto id = stringAt(strip, "id");
    const json::Value* patch = json::member(strip, "patch");
    if (!id || !wanted.contains(*id) || patch == nullptr || !patch->is_object()) continue;
    const auto controllerId = stringAt(*patch, "controllerId");
    const json::Value* first = json::member(*patch, "first");
    const json::Value* last = json::member(*patch, "last");
    if (!controllerId || first == nullptr || last == nullptr || !json::isWholeIn(*first, 1, 4096) ||
        !json::isWholeIn(*last, json::toNumber(*first), 4096)) {
      continue;
    }
    selected.push_back({*id, *controllerId, static_cast<std::int64_t>(json::toNumber(*first)),
                        static_cast<std::int64_t>(json::toNumber(*last)), pointOf(strip, "start"),
                        pointOf(strip, "end")});
  }
  if (selected.empty()) return result;

  constexpr double kInf = std::numeric_limits<double>::infinity();
  Point3 low{kInf, kInf, kInf};
  Point3 high{-kInf, -kInf, -kInf};
  for (const SelectedStrip& strip : selected) {
    for (const Point3& p : {strip.start, strip.end}) {
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
  }
  // Strips at different heights run "down" from the highest pixel to the lowest; strips all at one
  // height (a floor plan) run it from the front of the room to the back.
  const bool heightsDiffer = high.z - low.z > kTiny;

  for (const SelectedStrip& strip : selected) {
    StripPoints points{std::string(strip.id), std::string(strip.controllerId), {}};
    const std::int64_t span = strip.last - strip.first;
    points.pixels.reserve(static_cast<std::size_t>(span + 1));
    for (std::int64_t k = 0; k <= span; ++k) {
      const double along = span == 0 ? 0.5 : static_cast<double>(k) / static_cast<double>(span);
      const double px = strip.start.x + (strip.end.x - strip.start.x) * along;
      const double py = strip.start.y + (strip.end.y - strip.start.y) * along;
      const double pz = strip.start.z + (strip.end.z - strip.start.z) * along;
      PixelPoint pixel;
      pixel.x = normalise(px, low.x, high.x);
      pixel.y = heightsDiffer ? 1 - normalise(pz, low.z, high.z) : normalise(py, low.y, high.y);
      pixel.along = along;
      pixel.offset = static_cast<std::size_t>(strip.first - 1 + k) * 4;
      points.pixels.push_back(pixel);
    }
    result.push_back(std::move(points));
  }
  return result;
}

PreparedEffect prepareEffect(const json::Value& show, const json::Value& effect) {
  if (!validateEffect(effect)) return {};
  const json::Value* strips = json::member(effect, "strips");
  return prepareEffect(effect, effectPoints(show, strips != nullptr ? *strips : json::Value()));
}

PreparedEffect prepareEffect(const json::Value& effect, const std::vector<StripPoints>& points) {
  PreparedEffect prepared;
  if (!validateEffect(effect)) return prepared;
  const PixelEffectTypeInfo& type = *findPixelEffectType(textField(effect, "type"));
  const PixelDirection direction = findPixelDirection(textField(effect, "direction"))->kind;
  prepared.type = type.kind;
  for (const json::Value& color : json::member(effect, "colors")->get_array()) {
    prepared.colors.push_back(colorOf(color.get_string()));
  }
  prepared.brightness = numberAt(effect, "brightness") / 100;
  prepared.hasPeriod = json::member(effect, "period") != nullptr;
  prepared.repeat = type.repeat.has_value() && json::member(effect, "repeat")->get_bool();
  prepared.period = numberAt(effect, "period");
  prepared.hold = numberAt(effect, "hold");
  prepared.midpoint = numberAt(effect, "midpoint");
  prepared.softness = numberAt(effect, "softness");
  prepared.width = numberAt(effect, "width");
  prepared.spacing = numberAt(effect, "spacing");
  prepared.trail = numberAt(effect, "trail");
  const double block = numberAt(effect, "block", 1);

  double low = 0;
  double high = 1;
  if (const json::Value* section = json::member(effect, "section")) {
    low = json::toNumber(section->get_array()[0]) / 100;
    high = json::toNumber(section->get_array()[1]) / 100;
  }

  std::vector<std::size_t> order(points.size());
  std::iota(order.begin(), order.end(), 0);
  if (type.kind == PixelEffectType::Alternate) {
    // Strips take their block colours in the order of their middles along the axis. Ties go by
    // strip ID compared as plain character codes (never a locale's collation), so the browser and
    // the console agree on every machine, also for IDs outside ASCII that no check has refused.
    std::vector<double> middles(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      middles[i] =
          (axisValue(direction, points[i].pixels.front()) + axisValue(direction, points[i].pixels.back())) /
          2;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      if (middles[a] != middles[b]) return middles[a] < middles[b];
      return utf16Less(points[a].stripId, points[b].stripId);
    });
  }

  // One list per controller, in the order the strips first reach it, sized up front: at the largest
  // rig an effect keeps 65,536 pixels.
  std::unordered_map<std::string_view, std::size_t> controllerIndex;
  std::vector<std::size_t> stripController(points.size());
  std::vector<std::size_t> sizes;
  for (const std::size_t s : order) {
    auto [slot, added] = controllerIndex.try_emplace(points[s].controllerId, prepared.controllers.size());
    if (added) {
      prepared.controllers.push_back({points[s].controllerId, {}});
      sizes.push_back(0);
    }
    stripController[s] = slot->second;
    sizes[slot->second] += points[s].pixels.size();
  }
  for (std::size_t c = 0; c < sizes.size(); ++c) prepared.controllers[c].pixels.reserve(sizes[c]);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const StripPoints& strip = points[order[i]];
    std::vector<EffectPixel>& kept = prepared.controllers[stripController[order[i]]].pixels;
    const auto colorIndex =
        static_cast<std::size_t>(std::floor(static_cast<double>(i) / block)) % prepared.colors.size();
    for (const PixelPoint& point : strip.pixels) {
      const double v = axisValue(direction, point);
      if (v < low - kTiny || v > high + kTiny) continue;
      kept.push_back({clamp01((v - low) / (high - low)), static_cast<std::uint32_t>(point.offset),
                      static_cast<std::uint32_t>(colorIndex)});
    }
  }
  // Controllers whose strips all lie outside the section cover nothing.
  std::erase_if(prepared.controllers,
                [](const EffectControllerPixels& controller) { return controller.pixels.empty(); });
  return prepared;
}

void renderEffect(const PreparedEffect& effect, PixelLook& look, double t) {
  paintEffect(effect, look, t, nullptr);
}

PixelRenderer::PixelRenderer(PixelLook base, std::vector<PreparedEffect> effects, std::vector<double> starts,
                             std::vector<double> ends)
    : base_(std::move(base)),
      effects_(std::move(effects)),
      starts_(std::move(starts)),
      ends_(std::move(ends)) {}

PixelLook PixelRenderer::operator()(double t) const {
  PixelLook look = base_;
  renderInto(t, look);
  return look;
}

void PixelRenderer::renderInto(double t, PixelLook& look) const {
  const bool sameShape =
      look.size() == base_.size() &&
      std::equal(look.begin(), look.end(), base_.begin(), [](const auto& a, const auto& b) {
        return a.first == b.first && a.second.size() == b.second.size();
      });
  if (sameShape) {
    auto target = look.begin();
    for (const auto& [id, bytes] : base_) std::copy(bytes.begin(), bytes.end(), (target++)->second.begin());
  } else {
    look = base_;
  }
  // Sorted by start: the effects that have started are a prefix.
  std::size_t started = 0;
  while (started < effects_.size() && starts_[started] <= t) ++started;
  if (started == 1) {
    renderEffect(effects_[0], look, std::min(t, ends_[0]) - starts_[0]);
    return;
  }
  PaintedPixels painted(look);
  for (std::size_t i = started; i-- > 0 && !painted.done();) {
    paintEffect(effects_[i], look, std::min(t, ends_[i]) - starts_[i], &painted);
  }
}

PixelRenderer createPixelRenderer(const json::Value& show, const json::Value& pixelLevels,
                                  const json::Value& effects) {
  PixelLook base = paintPixelLook(pixelControllersOf(show), pixelLevels);
  std::vector<const json::Value*> list;
  if (effects.is_array()) {
    for (const json::Value& effect : effects.get_array()) list.push_back(&effect);
  }
  // Stable: effects that start together keep their list order, so the later one paints on top.
  std::stable_sort(list.begin(), list.end(), [](const json::Value* a, const json::Value* b) {
    return numberAt(*a, "start") < numberAt(*b, "start");
  });
  std::vector<PreparedEffect> prepared;
  std::vector<double> starts;
  std::vector<double> ends;
  // Effects of one cue usually share their strip selection; their points are worked out once.
  std::vector<std::pair<const json::Value*, std::vector<StripPoints>>> pointsBySelection;
  const json::Value noStrips;
  for (const json::Value* effect : list) {
    const json::Value* strips = json::member(*effect, "strips");
    if (strips == nullptr) strips = &noStrips;
    auto known = std::find_if(pointsBySelection.begin(), pointsBySelection.end(),
                              [&](const auto& entry) { return json::deepEqual(*entry.first, *strips); });
    if (known == pointsBySelection.end()) {
      pointsBySelection.emplace_back(strips, effectPoints(show, *strips));
      known = std::prev(pointsBySelection.end());
    }
    prepared.push_back(prepareEffect(*effect, known->second));
    starts.push_back(numberAt(*effect, "start"));
    ends.push_back(numberAt(*effect, "end", std::numeric_limits<double>::infinity()));
  }
  return PixelRenderer(std::move(base), std::move(prepared), std::move(starts), std::move(ends));
}

}  // namespace pellora::show
