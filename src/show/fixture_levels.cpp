/*
 * Finds a fixture's profile in the show and produces one byte per profile channel, from the cue's
 * values or from the channel defaults. The choice is all or nothing: the two sources are never
 * mixed within one fixture. levelsJson turns such bytes back into JSON numbers.
 */
#include "show/fixture_levels.hpp"

#include "show/channel_values.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

std::vector<std::uint8_t> fixtureLevels(const json::Value& show, const json::Value& fixture,
                                        const json::Value& values) {
  const json::Value* profile = nullptr;
  if (const auto profileId = fixture.is_object() ? stringField(fixture, "profileId") : std::nullopt) {
    if (const json::Array* profiles = show.is_object() ? arrayField(show, "profiles") : nullptr) {
      for (const json::Value& candidate : *profiles) {
        // A candidate without a string id compares unequal; the first profile with the id wins.
        if (candidate.is_object() && stringField(candidate, "id") == *profileId) {
          profile = &candidate;
          break;
        }
      }
    }
  }
  // A fixture whose profile is not found has no channels and gets an empty result.
  const json::Array& channels = profile ? profileChannels(*profile) : profileChannels(json::Value());
  std::vector<std::uint8_t> levels(channels.size(), 0);
  const auto id = fixture.is_object() ? stringField(fixture, "id") : std::nullopt;
  const json::Value* entry = id && values.is_object() ? json::member(values, *id) : nullptr;
  // Three stored levels for a four-channel profile are ignored as a whole, and all four channels
  // take their defaults.
  if (entry && entry->is_array() && entry->get_array().size() == channels.size()) {
    const json::Array& stored = entry->get_array();
    for (std::size_t k = 0; k < stored.size(); ++k) {
      // Levels are rounded and then clamped before the cast, since converting an out-of-range
      // double to a byte is undefined: 127.5 gives 128, 300 gives 255, -4 gives 0. An entry that
      // is no finite number gives 0.
      const double level = json::isFinite(stored[k]) ? json::roundHalfUp(json::toNumber(stored[k])) : 0;
      levels[k] = static_cast<std::uint8_t>(level > 255 ? 255 : (level > 0 ? level : 0));
    }
    return levels;
  }
  for (std::size_t k = 0; k < channels.size(); ++k) {
    const json::Value* level = channels[k].is_object() ? json::member(channels[k], "default") : nullptr;
    const double value = level && json::isFinite(*level) ? json::toNumber(*level) : 0;
    levels[k] = static_cast<std::uint8_t>(value > 255 ? 255 : (value > 0 ? value : 0));
  }
  return levels;
}

json::Array levelsJson(std::span<const std::uint8_t> levels) {
  json::Array out;
  out.reserve(levels.size());
  // uint8_t is a character type in C++; widening it makes each entry a plain JSON integer.
  for (const std::uint8_t level : levels) out.emplace_back(static_cast<std::int64_t>(level));
  return out;
}

}  // namespace pellora::show
