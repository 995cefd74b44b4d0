// The largest rig a show may hold, everything moving at once: 32 universes filled by 512 fixtures
// of 32 channels (16-bit intensity, pan, tilt and zoom, switched channels whose variant changes on the
// way, snapping channels forced to fade) going from scene "from" to scene "to" in a 60-second fade;
// and 16 pixel controllers of 4096 RGBW pixels under 32 effects. Shared by the benchmarks.
#pragma once

#include <string>
#include <vector>

#include "common/json.hpp"
#include "show/pixel_effects.hpp"
#include "show/show_document.hpp"

namespace pellora::bench {

// Builds a complete show document in memory from fixed sizes and deterministic arithmetic, so each
// call to `worstShow` produces the same rig. `channel` and `switched` make the entries that
// `profile` puts in order, and `levels` fills arrays whose positions match that order. `worstShow`
// ties the lists together through generated ids, then validates the result before returning it.
// Channel positions are written as plain numbers in several functions, so moving a channel in
// `profile` means updating them all.
inline constexpr int kUniverses = 32;
inline constexpr int kChannels = 32;
// 512 / 32 gives 16 fixtures per universe, and 32 universes of 16 make the 512 fixtures.
inline constexpr int kFixturesPerUniverse = 512 / kChannels;
inline constexpr int kControllers = 16;
inline constexpr int kPixels = 4096;
inline constexpr int kStrips = 512;
inline constexpr int kEffects = 32;
// Seconds, while the benchmarks' clocks run in milliseconds. The frame benchmark samples up to
// about 56.6 seconds, so a shorter fade would let it measure frames after the fade has ended.
inline constexpr double kFadeSeconds = 60;

inline json::Object channel(std::string name, std::string role, int defaultLevel = 0) {
  return json::Object{{"name", std::move(name)}, {"role", std::move(role)}, {"default", defaultLevel}};
}

// A mode channel (index 16) switches channels 17 and 18 between two meanings.
inline json::Object switched(std::string name, const char* low, const char* high) {
  json::Object base = channel(std::move(name), "unused");
  // The two ranges meet at 127 and 128, so each level of the mode channel selects exactly one
  // variant.
  base["switch"] = json::Object{
      {"master", 16},
      {"variants",
       json::Array{json::Object{{"min", 0}, {"max", 127}, {"channel", channel("Low", low)}},
                   json::Object{{"min", 128}, {"max", 255}, {"channel", channel("High", high)}}}}};
  return base;
}

// 32 channels. With `intensity` the master scales channels 0 and 24 (an inverted dimmer); without it,
// the master scales the seven colour channels.
inline json::Value profile(const std::string& id, bool intensity) {
  json::Array channels;
  json::Object dimmer = channel("Dimmer", intensity ? "intensity" : "other");
  // `fine` holds the index of the channel with the low byte, so the fine channel must be pushed
  // directly after its coarse one here.
  dimmer["fine"] = json::Array{1};
  channels.push_back(dimmer);
  channels.push_back(channel("Dimmer fine", "other"));
  json::Object pan = channel("Pan", "pan", 128);
  pan["fine"] = json::Array{3};
  channels.push_back(pan);
  channels.push_back(channel("Pan fine", "pan-fine"));
  json::Object tilt = channel("Tilt", "tilt", 128);
  tilt["fine"] = json::Array{5};
  channels.push_back(tilt);
  channels.push_back(channel("Tilt fine", "tilt-fine"));
  // These seven colours take indexes 6 to 12, which puts the shutter at 13, the gobo at 14 and the
  // colour wheel at 15, the keys used in the scene's transitions.
  for (const char* color : {"red", "green", "blue", "white", "amber", "lime", "uv"}) {
    channels.push_back(channel(color, color));
  }
  json::Object shutter = channel("Shutter", "shutter", 255);
  shutter["blackout"] = 0;
  channels.push_back(shutter);
  channels.push_back(channel("Gobo", "gobo"));
  channels.push_back(channel("Color wheel", "color-wheel"));
  channels.push_back(channel("Mode", "other"));
  channels.push_back(switched("Function", "speed", "zoom"));
  channels.push_back(switched("Effect", "focus", "gobo"));
  json::Object zoom = channel("Zoom", "zoom");
  zoom["fine"] = json::Array{20};
  channels.push_back(zoom);
  channels.push_back(channel("Zoom fine", "other"));
  channels.push_back(channel("Focus", "focus"));
  channels.push_back(channel("Speed", "speed"));
  channels.push_back(channel("Relay", "relay"));
  json::Object inverted = channel("Iris", intensity ? "intensity" : "zoom", 255);
  inverted["inverted"] = true;
  channels.push_back(inverted);
  // The named channels end at index 24, so this adds seven more, "Aux 25" to "Aux 31", and matches
  // the length of the arrays from `levels`.
  while (channels.size() < kChannels)
    channels.push_back(channel("Aux " + std::to_string(channels.size()), "zoom"));
  return json::Object{{"id", id},        {"name", "Worst " + id},
                      {"mode", "32 ch"}, {"manufacturer", "Bench"},
                      {"type", "mover"}, {"channels", std::move(channels)}};
}

inline json::Array levels(int seed) {
  json::Array values;
  for (int k = 0; k < kChannels; ++k) {
    // Consecutive seeds differ by 37 modulo 256, so each channel that uses this formula changes
    // between the scenes. For channel 0, seeds 6 and 7 give 222 and 3, the second having wrapped
    // past 255.
    int level = (seed * 37 + k * 101) % 256;
    if (k == 16) level = seed % 2 ? 200 : 40;  // the mode crosses its variant boundary between scenes
    if (k == 23) level = seed % 2 ? 255 : 0;   // relay levels are on or off
    values.push_back(level);
  }
  return values;
}

inline json::Value worstShow() {
  // The local variable `show` doesn't hide the namespace: a name before `::` is looked up only
  // among namespaces, types and templates, so `show::` calls below still work.
  json::Object show = show::emptyShow().as_object();
  json::Array universes;
  for (int u = 1; u <= kUniverses; ++u)
    universes.push_back(json::Object{{"id", u}, {"name", "U" + std::to_string(u)}});
  show["universes"] = std::move(universes);
  show["profiles"] = json::Array{profile("bright", true), profile("colour", false)};

  json::Array fixtures;
  json::Object from;
  json::Object to;
  json::Object transitions;
  for (int u = 1; u <= kUniverses; ++u) {
    for (int f = 0; f < kFixturesPerUniverse; ++f) {
      // Numbers fixtures from 0 across universes: universe 2, position 3 is fixture 19. Odd
      // numbers take the "colour" profile, so the two profiles alternate.
      const int n = (u - 1) * kFixturesPerUniverse + f;
      const std::string id = "fixture-" + std::to_string(n);
      fixtures.push_back(json::Object{{"id", id},
                                      {"name", "Fixture " + std::to_string(n + 1)},
                                      {"profileId", n % 2 ? "colour" : "bright"},
                                      {"universe", u},
                                      {"address", f * kChannels + 1}});
      // Even seeds belong to "from" and odd ones to "to", so on every fixture the mode goes from
      // 40 to 200 and the relay from 0 to 255.
      from[id] = levels(2 * n);
      to[id] = levels(2 * n + 1);
      // Shutter, gobo and colour wheel would jump; make them fade too.
      transitions[id] = json::Object{{"13", "fade"}, {"14", "fade"}, {"15", "fade"}};
    }
  }
  show["fixtures"] = std::move(fixtures);

  json::Array controllers;
  json::Object pixelLevels;
  for (int c = 0; c < kControllers; ++c) {
    const std::string id = "pixel-" + std::to_string(c);
    controllers.push_back(json::Object{{"id", id},
                                       {"name", "Controller " + std::to_string(c + 1)},
                                       {"host", "10.0.2." + std::to_string(c + 1)},
                                       {"format", "RGBW"},
                                       {"count", kPixels}});
    json::Array ranges;
    // Lights every other block of 32 pixels: 1 to 32, 65 to 96 and so on up to 4033 to 4064, which
    // makes 64 ranges per controller.
    for (int first = 1; first <= kPixels; first += 64) {
      ranges.push_back(json::Object{{"start", first}, {"end", first + 31}, {"color", "ff200010"}});
    }
    pixelLevels[id] = std::move(ranges);
  }
  show["pixelControllers"] = std::move(controllers);

  const int perController = kStrips / kControllers;
  const int pixelsPerStrip = kPixels / perController;
  json::Array strips;
  json::Array stripIds;
  for (int s = 0; s < kStrips; ++s) {
    // Pixel numbers start at 1 and restart on each controller. Strip 33 is the second on
    // controller 1 and takes pixels 129 to 256; the 32 strips of a controller cover its 4096
    // pixels without overlap.
    const int first = (s % perController) * pixelsPerStrip + 1;
    const double x = 5 + (s % 23) * 4;
    const double y = 5 + (s % 19) * 5;
    const std::string id = "strip-" + std::to_string(s);
    strips.push_back(
        json::Object{{"id", id},
                     {"name", "Strip " + std::to_string(s + 1)},
                     {"start", json::Object{{"x", x}, {"y", y}, {"z", 8}}},
                     {"end", json::Object{{"x", 95 - x / 2}, {"y", y}, {"z", 8 + s % 5}}},
                     {"patch", json::Object{{"controllerId", "pixel-" + std::to_string(s / perController)},
                                            {"first", first},
                                            {"last", first + pixelsPerStrip - 1}}}});
    stripIds.push_back(json::String(id));
  }
  show["sanctuaryMap"] =
      json::Object{{"room", json::Object{{"width", 80}, {"depth", 120}, {"ceilingFt", 30}}},
                   {"components", json::Array()},
                   {"fixtures", json::Object()},
                   {"strips", std::move(strips)}};

  const auto types = show::pixelEffectTypes();
  const auto directions = show::pixelDirections();
  json::Array effects;
  for (int e = 0; e < kEffects; ++e) {
    // Types and directions are taken in turn and wrap around, so 32 effects can be made however
    // long either list is.
    json::Value effect = show::newPixelEffect(types[e % types.size()].type);
    json::Object& fields = effect.as_object();
    fields["id"] = "effect-" + std::to_string(e);
    fields["direction"] = directions[e % directions.size()].direction;
    // Copies the list, since each effect needs all 512 strip ids.
    fields["strips"] = stripIds;
    effects.push_back(std::move(effect));
  }

  // Order matters: the idle benchmark removes the effects from the scene at index 1, which must
  // stay "to". Only "to" carries pixel content, so firing it after "from" changes the pixels as
  // well.
  show["scenes"] = json::Array{
      json::Object{
          {"id", "from"}, {"name", "From"}, {"color", "blue"}, {"fade", 0}, {"values", std::move(from)}},
      json::Object{{"id", "to"},
                   {"name", "To"},
                   {"color", "amber"},
                   {"fade", kFadeSeconds},
                   {"values", std::move(to)},
                   {"channelTransitions", std::move(transitions)},
                   {"pixels", std::move(pixelLevels)},
                   {"pixelEffects", std::move(effects)}}};
  json::Value document = std::move(show);
  show::validateShow(document);  // the worst case must be a show the console accepts
  return document;
}

}  // namespace pellora::bench
