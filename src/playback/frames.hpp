// What the transports send: one 512-slot buffer per DMX universe and one byte buffer per pixel
// controller, with the grand master and blackout applied; and the live preview the map view draws
// from the same output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "playback/show_plan.hpp"
#include "show/occupancy.hpp"
#include "show/pixel_controllers.hpp"

namespace pellora::playback {

inline constexpr std::size_t kUniverseSlots = show::kUniverseSize;

// Slot k is DMX address k + 1; the start code is the transports' business. These are the very types
// the output transports take, so frames pass to them unchanged.
using UniverseLevels = std::array<std::uint8_t, kUniverseSlots>;
// Universe number -> its 512 levels, for every universe of the show.
using UniverseFrames = std::map<int, UniverseLevels>;
// Controller ID -> count x bytes per pixel (3 for "RGB", 4 for "RGBW"), pixel 1 first.
using PixelFrames = std::map<std::string, std::vector<std::uint8_t>>;

// Every universe of the show with each fixture's levels at its address; below master 100, or in
// blackout, intensity channels (colour channels of fixtures without intensity) are scaled towards
// off, and channels with a blackout level take it in blackout. `master` is 0 to 100.
UniverseFrames buildUniverseFrames(const ShowPlan& plan, const LevelMap& levels, int master, bool blackout);
// The same written over `frames`, whose buffers are reused when it holds the plan's universes.
void buildUniverseFrames(const ShowPlan& plan, const FlatLevels& levels, int master, bool blackout,
                         UniverseFrames& frames);
// The same for a show document and a levels object (fixture ID -> level array).
UniverseFrames buildUniverseFrames(const json::Value& show, const json::Value& levels, int master,
                                   bool blackout);

// Each controller's look bytes (4 per pixel) in its own format, scaled by the master; all zeros in
// blackout.
PixelFrames buildPixelFrames(const ShowPlan& plan, const show::PixelLook& look, int master, bool blackout);

// The colour a strip shows, averaged over at most 32 segments from its first pixel to its last: each
// segment's red, green and blue, with white added to each for 4-byte pixels.
using SegmentColor = std::array<double, 3>;
std::vector<SegmentColor> stripSegments(std::span<const std::uint8_t> controllerBytes, std::size_t first,
                                        std::size_t last, std::size_t bytesPerPixel);

// The live preview sample of a set of frames: `values` (fixture ID -> the bytes of its addresses, for
// fixtures not hidden on the map) and `strips` (strip ID -> segment colours of each patched strip).
// `pixelFrames` is only read when the map has a patched strip.
json::Value previewSample(const ShowPlan& plan, const UniverseFrames& frames, const PixelFrames* pixelFrames);
// Whether the show's map has a strip with a `patch`, so the preview needs pixel frames.
bool hasPatchedStrip(const json::Value& show);

// The part of a show that map viewers draw: its `fixtures`, `profiles` and `sanctuaryMap`.
json::Value rigOf(const json::Value& show);

}  // namespace pellora::playback
