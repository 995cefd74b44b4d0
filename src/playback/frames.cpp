/*
 * Turns resolved fixture levels and pixel looks into output bytes, and reads the map preview back
 * from those same bytes. Each frame starts dark; fixture levels are copied to their addresses
 * first, and a second step then rewrites the channels that master or blackout affects. Pixel
 * frames go through one scaling table instead. The preview takes finished frames as input, so
 * master and blackout are already in what it shows. Patches that point outside a universe or
 * controller are cut off or read as dark instead of failing.
 */
#include "playback/frames.hpp"

#include <algorithm>
#include <memory>

#include "playback/rounding.hpp"
#include "show/scenes.hpp"
#include "show/value_rules.hpp"

namespace pellora::playback {

namespace {

// off + (v - off) x master / 100 in the browser's operation order, halves up.
std::uint64_t scaled(std::uint64_t value, std::uint64_t off, int master) {
  // Doubles are needed because an inverted channel's value lies below its off level: off 255,
  // value 55 and master 50 give 255 - 100 = 155, while the unsigned difference would wrap around.
  const double v = static_cast<double>(value);
  const double o = static_cast<double>(off);
  return static_cast<std::uint64_t>(roundLevel(o + (v - o) * master / 100));
}

// Rewrites one fixture's slots in a frame that already holds its plain levels, so a channel
// skipped here keeps its level. `active` is the caller's scratch list, resized for each fixture.
void applyMasterAndBlackout(const ProfilePlan& profile, std::span<const std::uint8_t> levels, int master,
                            bool blackout, UniverseLevels& frame, std::size_t offset,
                            std::vector<const DefinitionFacts*>& active) {
  const std::size_t count = profile.channels.size();
  active.resize(count);
  bool hasIntensity = false;
  // Runs to the end before anything is written, because an intensity channel may come after the
  // colour channels whose treatment depends on it.
  for (std::size_t i = 0; i < count; ++i) {
    active[i] = &profile.active(i, levels);
    hasIntensity = hasIntensity || active[i]->intensity;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const DefinitionFacts& facts = *active[i];
    const ChannelPlan& channel = profile.channels[i];
    // A negative `blackout` means the channel has no blackout level. Level 10 with one fine slot
    // is written as 10 << 8 = 2560, that is the bytes 10 and 0.
    if (blackout && facts.blackout >= 0) {
      // The blackout byte in the coarse slot, zeros in the fine slots.
      profile.write(i, static_cast<std::uint64_t>(facts.blackout) << (8 * channel.fine.size()), frame,
                    offset);
      continue;
    }
    // A fixture with an intensity channel dims through that alone and keeps its colours; without
    // one, its colour channels do the dimming. Other channels, such as position, pass unchanged.
    if (!facts.intensity && (hasIntensity || !facts.color)) continue;
    const std::uint64_t off = facts.inverted ? channel.maxValue : 0;
    // Reads from `levels` and not from the frame, so a value written earlier in this loop is not
    // scaled twice.
    profile.write(i, blackout ? off : scaled(profile.read(i, levels), off, master), frame, offset);
  }
}

}  // namespace

void buildUniverseFrames(const ShowPlan& plan, const FlatLevels& levels, int master, bool blackout,
                         UniverseFrames& frames) {
  const auto& universes = plan.universes();
  // Frame after frame the same universes: their buffers are reused.
  const bool sameUniverses = frames.size() == universes.size() &&
                             std::ranges::all_of(universes, [&](int u) { return frames.contains(u); });
  if (!sameUniverses) {
    frames.clear();
    for (const int universe : universes) frames.try_emplace(universe);
  }
  // Reused buffers still hold the previous frame, so slots that no fixture covers must be cleared.
  for (auto& [universe, slots] : frames) slots.fill(0);
  // At master 100 the scaling gives every value back unchanged, so the plain copy below is already
  // the result.
  const bool untouched = master >= 100 && !blackout;
  thread_local std::vector<const DefinitionFacts*> active;  // kept from frame to frame
  UniverseFrames::iterator frame = frames.end();
  for (const FixturePlan& fixture : plan.fixtures()) {
    // Fixtures of one universe mostly come together in the patch.
    if (frame == frames.end() || frame->first != fixture.universe) frame = frames.find(fixture.universe);
    // Address 0 has no slot, and subtracting 1 from it below would not give a usable offset.
    if (frame == frames.end() || fixture.address == 0) continue;
    const auto fixtureLevels = levels.of(fixture);
    const std::size_t offset = fixture.address - 1;
    // A fixture running past the end of its universe is cut off: at address 510 with 5 channels
    // the offset is 509 and 3 levels fit.
    const std::size_t fits = std::min(fixtureLevels.size(), kUniverseSlots - offset);
    std::copy_n(fixtureLevels.begin(), fits, frame->second.begin() + static_cast<std::ptrdiff_t>(offset));
    if (untouched) continue;
    applyMasterAndBlackout(*fixture.profile, fixtureLevels, master, blackout, frame->second, offset, active);
  }
}

UniverseFrames buildUniverseFrames(const ShowPlan& plan, const LevelMap& levels, int master, bool blackout) {
  FlatLevels flat;
  flat.assign(plan, levels);
  UniverseFrames frames;
  buildUniverseFrames(plan, flat, master, blackout, frames);
  return frames;
}

UniverseFrames buildUniverseFrames(const json::Value& show, const json::Value& levels, int master,
                                   bool blackout) {
  // Copies the show and plans it anew on every call, which costs far more than the overloads that
  // take a plan.
  const ShowPlan plan(std::make_shared<const json::Value>(show));
  LevelMap map;
  for (const FixturePlan& fixture : plan.fixtures()) {
    // Fixtures the levels object does not name stay out of the map.
    if (levels.is_object() && json::member(levels, fixture.id)) {
      map[fixture.id] = show::fixtureLevels(show, *fixture.fixture, levels);
    }
  }
  return buildUniverseFrames(plan, map, master, blackout);
}

PixelFrames buildPixelFrames(const ShowPlan& plan, const show::PixelLook& look, int master, bool blackout) {
  // byte x master / 100, rounded, for every byte value.
  std::array<std::uint8_t, 256> scale{};
  // With master 50, byte 255 becomes 127.5 and is stored as 128. The table spares a floating-point
  // calculation per pixel byte.
  for (int byte = 0; byte < 256; ++byte) {
    scale[byte] = static_cast<std::uint8_t>(json::roundHalfUp(byte * master / 100.0));
  }
  PixelFrames frames;
  for (const ControllerPlan& controller : plan.controllers()) {
    std::vector<std::uint8_t>& frame = frames[controller.id];
    // Starting from zeros covers blackout, a controller without a look, and a look shorter than
    // the controller.
    frame.assign(controller.count * controller.bytesPerPixel, 0);
    if (blackout) continue;
    const auto found = look.find(controller.id);
    if (found == look.end()) continue;
    const std::vector<std::uint8_t>& bytes = found->second;
    const std::size_t pixels = std::min(controller.count, bytes.size() / 4);
    if (controller.bytesPerPixel == 4) {
      // The look's own layout: one run over the bytes.
      for (std::size_t i = 0; i < pixels * 4; ++i) frame[i] = scale[bytes[i]];
      continue;
    }
    for (std::size_t p = 0; p < pixels; ++p) {
      for (std::size_t b = 0; b < controller.bytesPerPixel; ++b) {
        // Looks hold 4 bytes per pixel whatever the controller takes. For 3-byte pixels the second
        // pixel reads bytes 4 to 6, writes 3 to 5, and its fourth byte is dropped.
        frame[p * controller.bytesPerPixel + b] = scale[bytes[p * 4 + b]];
      }
    }
  }
  return frames;
}

std::vector<SegmentColor> stripSegments(std::span<const std::uint8_t> controllerBytes, std::size_t first,
                                        std::size_t last, std::size_t bytesPerPixel) {
  std::vector<SegmentColor> segments;
  // Pixel numbers count from 1 and `last` is included; an empty or reversed range gives no
  // segments.
  if (first < 1 || last < first) return segments;
  const std::size_t n = last - first + 1;
  // Having no more segments than pixels gives each segment at least one pixel, so the average
  // never divides by zero.
  const std::size_t s = std::min<std::size_t>(n, 32);
  // Pixels beyond the controller's bytes count as dark, so a strip patched too long still gets a
  // colour for each segment.
  const auto byteAt = [&](std::size_t index) -> unsigned {
    return index < controllerBytes.size() ? controllerBytes[index] : 0;
  };
  for (std::size_t u = 0; u < s; ++u) {
    // Each segment starts where the one before it ended, without gaps. With 40 pixels from pixel 1
    // there are 32 segments: the first three cover one pixel each, the fourth covers indices 3 and
    // 4.
    const std::size_t from = first - 1 + n * u / s;
    const std::size_t to = first - 1 + n * (u + 1) / s;
    std::array<double, 3> sums{};
    for (std::size_t pixel = from; pixel < to; ++pixel) {
      const std::size_t base = pixel * bytesPerPixel;
      const unsigned white = bytesPerPixel == 4 ? byteAt(base + 3) : 0;
      // White is added and capped per pixel, before averaging: red 200 with white 100 counts as
      // 255.
      for (std::size_t c = 0; c < 3; ++c) sums[c] += std::min(255u, byteAt(base + c) + white);
    }
    const double pixels = static_cast<double>(to - from);
    segments.push_back({json::roundHalfUp(sums[0] / pixels), json::roundHalfUp(sums[1] / pixels),
                        json::roundHalfUp(sums[2] / pixels)});
  }
  return segments;
}

namespace {

const json::Array* mapStrips(const json::Value& show) {
  const json::Value* map = show.is_object() ? json::member(show, "sanctuaryMap") : nullptr;
  return map && map->is_object() ? show::arrayField(*map, "strips") : nullptr;
}

// A missing map, fixture entry or flag, or a flag that is not a boolean, leaves the fixture
// visible.
bool hiddenOnMap(const json::Value& show, std::string_view fixtureId) {
  const json::Value* map = show.is_object() ? json::member(show, "sanctuaryMap") : nullptr;
  const json::Value* fixtures = map && map->is_object() ? json::member(*map, "fixtures") : nullptr;
  const json::Value* placement =
      fixtures && fixtures->is_object() ? json::member(*fixtures, fixtureId) : nullptr;
  const json::Value* hidden =
      placement && placement->is_object() ? json::member(*placement, "hidden") : nullptr;
  return hidden && hidden->is_bool() && hidden->get_bool();
}

}  // namespace

bool hasPatchedStrip(const json::Value& show) {
  const json::Array* strips = mapStrips(show);
  return strips && std::any_of(strips->begin(), strips->end(), [](const json::Value& strip) {
           // Tests for the key alone; previewSample checks what the patch holds.
           return strip.is_object() && json::member(strip, "patch") != nullptr;
         });
}

json::Value previewSample(const ShowPlan& plan, const UniverseFrames& frames,
                          const PixelFrames* pixelFrames) {
  json::Object values;
  for (const FixturePlan& fixture : plan.fixtures()) {
    if (hiddenOnMap(plan.show(), fixture.id)) continue;
    const auto frame = frames.find(fixture.universe);
    if (frame == frames.end() || fixture.address == 0) continue;
    const std::size_t first = fixture.address - 1;
    const std::size_t end = std::min(first + fixture.profile->channels.size(), kUniverseSlots);
    json::Array bytes;
    bytes.reserve(end - first);
    // Taken from the frame and not from the look, so the preview shows the level after master and
    // blackout.
    for (std::size_t slot = first; slot < end; ++slot) bytes.push_back(frame->second[slot]);
    values[fixture.id] = std::move(bytes);
  }

  json::Object strips;
  const json::Array* mapped = mapStrips(plan.show());
  if (mapped && pixelFrames) {
    for (const json::Value& strip : *mapped) {
      const json::Value* patch = strip.is_object() ? json::member(strip, "patch") : nullptr;
      // `id` is also empty when there is no patch, so testing it first on the next line keeps the
      // null `patch` from being used.
      const auto id = patch ? show::stringField(strip, "id") : std::nullopt;
      if (!id || !patch->is_object()) continue;
      const auto controllerId = show::stringField(*patch, "controllerId");
      const json::Value* firstValue = json::member(*patch, "first");
      const json::Value* lastValue = json::member(*patch, "last");
      const auto first = firstValue ? show::wholeIn(*firstValue, 1, 1 << 20) : std::nullopt;
      const auto last = lastValue ? show::wholeIn(*lastValue, 1, 1 << 20) : std::nullopt;
      const ControllerPlan* controller = controllerId ? plan.findController(*controllerId) : nullptr;
      // An unknown controller yields the end iterator, so one test below covers both it and a
      // controller without a frame.
      const auto frame = controller ? pixelFrames->find(controller->id) : pixelFrames->end();
      // An incomplete patch leaves the strip out of the sample instead of showing it dark.
      if (!first || !last || frame == pixelFrames->end()) continue;
      json::Array colors;
      for (const SegmentColor& color :
           stripSegments(frame->second, static_cast<std::size_t>(*first), static_cast<std::size_t>(*last),
                         controller->bytesPerPixel)) {
        colors.push_back(json::Array{color[0], color[1], color[2]});
      }
      strips[*id] = std::move(colors);
    }
  }
  return json::Object{{"values", std::move(values)}, {"strips", std::move(strips)}};
}

json::Value rigOf(const json::Value& show) {
  json::Object rig;
  for (const std::string_view key : {"fixtures", "profiles", "sanctuaryMap"}) {
    // Parts the show lacks are left out, and a show that is not an object gives an empty rig.
    if (const json::Value* value = show.is_object() ? json::member(show, key) : nullptr) rig[key] = *value;
  }
  return rig;
}

}  // namespace pellora::playback
