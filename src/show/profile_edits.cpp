/*
 * Replaces or deletes a fixture profile in a show document and carries the fixtures that used it
 * along. A replacement first locates the old profile, validates the incoming one and checks that
 * the fixtures still fit their universes; after that it rewrites cue levels, transitions and
 * timeline tracks, repoints the fixtures and finally swaps the profile entry. A channel mapping
 * ties the steps together: its position is the new channel index and its value the old one,
 * negative when the new channel has no source. The code after each `fail` call relies on that call
 * not returning.
 */
#include "show/profile_edits.hpp"

#include <array>
#include <string>
#include <unordered_map>

#include "show/channel_mapping.hpp"
#include "show/channel_values.hpp"
#include "show/occupancy.hpp"
#include "show/patch.hpp"
#include "show/profiles.hpp"
#include "show/scenes.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

constexpr const char* kProfileGone = "That fixture profile is no longer in this show.";

// Returns the index of the first match, skipping entries that aren't objects. The index holds only
// while nothing is inserted or erased before it.
std::optional<std::size_t> findProfile(const json::Array& profiles, std::string_view id) {
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    if (profiles[i].is_object() && stringField(profiles[i], "id") == id) {
      return i;
    }
  }
  return std::nullopt;
}

// Rescales a level from 0..oldMax to 0..newMax in whole numbers. Adding oldMax to the doubled
// product before dividing by 2 * oldMax does the rounding: 32768 from 65535 to 255 is (16711680 +
// 65535) / 131070, which gives 128.
std::uint64_t roundedScale(std::uint64_t value, std::uint64_t newMax, std::uint64_t oldMax) {
  // value * newMax fits in 64 bits (both are below 2^32); the quotient is rounded half up exactly.
  if (oldMax == 0) return 0;
  const std::uint64_t product = value * newMax;
  return (2 * product + oldMax) / (2 * oldMax);
}

}  // namespace

namespace {

// Rebuilds one fixture's per-channel transitions for the new channel indices.
json::Object remapTransitions(const json::Object& old, const json::Value& to, const std::vector<bool>& toFine,
                              const ChannelMapping& mapping) {
  const json::Array& channels = profileChannels(to);
  json::Object result;
  for (std::size_t k = 0; k < channels.size(); ++k) {
    // With the mapping {2, -1, 0}, the old entry "2" moves to "0", the old "0" moves to "2", and
    // new channel 1 gets none. A mapping shorter than the channel list counts as having no source
    // for the rest. Two new channels with the same source both receive a copy.
    const int source = k < mapping.size() ? mapping[k] : -1;
    if (source < 0 || toFine[k] || !hasEditableTransition(channels[k])) continue;
    const auto found = old.find(std::to_string(source));
    if (found != old.end()) result[std::to_string(k)] = found->value();
  }
  return result;
}

// Moves a fixture's timeline tracks to the new indices and rescales their keys; tracks whose channel
// has no place in the new profile are dropped.
void remapTracks(json::Object& timeline, std::string_view fixtureId, const json::Value& from,
                 const json::Value& to, const std::vector<bool>& toFine, const ChannelMapping& mapping) {
  auto found = timeline.find("tracks");
  if (found == timeline.end() || !found->value().is_array()) return;
  const json::Array& fromChannels = profileChannels(from);
  const json::Array& toChannels = profileChannels(to);
  json::Array kept;
  // Tracks are moved out one by one, so the old array is left with hollow elements until `kept`
  // replaces it after the loop. Tracks of other fixtures pass through unchanged and in order.
  for (json::Value& track : found->value().get_array()) {
    if (!track.is_object() || textField(track, "fixture") != fixtureId) {
      kept.push_back(std::move(track));
      continue;
    }
    const json::Value* slotValue = json::member(track, "slot");
    const auto slot = slotValue ? slotIndex(*slotValue) : std::nullopt;
    std::optional<std::size_t> target;
    // The mapping runs from new to old, so the new index is found by searching for the old slot.
    // The first match wins: with {-1, 3, 3}, a track on slot 3 moves to channel 1 and isn't
    // duplicated on channel 2.
    for (std::size_t k = 0; slot && k < mapping.size() && k < toChannels.size(); ++k) {
      if (mapping[k] >= 0 && static_cast<std::size_t>(mapping[k]) == *slot) {
        target = k;
        break;
      }
    }
    // The last test also keeps the `fromChannels[*slot]` lookup below in range, since a mapping
    // may name a slot that the old profile doesn't have.
    if (!target || toFine[*target] || *slot >= fromChannels.size()) continue;
    const std::uint64_t oldMax = channelMaxValue(fromChannels[*slot]);
    const std::uint64_t newMax = channelMaxValue(toChannels[*target]);
    const bool relay = textField(toChannels[*target], "role") == "relay";
    json::Object& moved = track.get_object();
    moved["slot"] = static_cast<std::int64_t>(*target);
    if (auto keys = moved.find("keys"); keys != moved.end() && keys->value().is_array()) {
      for (json::Value& key : keys->value().get_array()) {
        if (!key.is_object()) continue;
        auto value = key.get_object().find("value");
        // A key without a whole value in this range stays in the track as it is, unscaled.
        if (value == key.get_object().end() || !json::isWholeIn(value->value(), 0, 4294967295.0)) continue;
        const auto old = static_cast<std::uint64_t>(json::toNumber(value->value()));
        std::uint64_t scaled;
        if (relay) {
          // A relay has no in-between levels, so keys snap to an end. With an oldMax of 255, 127
          // gives 254 and becomes 0, while 128 gives 256 and becomes 255.
          scaled = 2 * old >= oldMax ? 255 : 0;  // value >= oldMax / 2, in whole numbers
        } else {
          scaled = roundedScale(old, newMax, oldMax);
        }
        value->value() = static_cast<std::int64_t>(scaled);
      }
    }
    kept.push_back(std::move(track));
  }
  found->value() = std::move(kept);
}

// Updates one fixture's entries in one cue. Levels and transitions are handled independently, and
// a cue that holds neither for this fixture gains nothing.
void remapCue(json::Object& fields, std::string_view fixtureId, const json::Value& from,
              const json::Value& to, const std::vector<bool>& toFine, const ChannelMapping& mapping) {
  if (auto values = fields.find("values"); values != fields.end() && values->value().is_object()) {
    json::Object& levels = values->value().get_object();
    if (auto entry = levels.find(fixtureId); entry != levels.end() && entry->value().is_array()) {
      entry->value() = remapFixtureValues(from, to, entry->value().get_array(), mapping);
    }
  }
  if (auto transitions = fields.find("channelTransitions");
      transitions != fields.end() && transitions->value().is_object()) {
    json::Object& all = transitions->value().get_object();
    if (auto entry = all.find(fixtureId); entry != all.end() && entry->value().is_object()) {
      json::Object rebuilt = remapTransitions(entry->value().get_object(), to, toFine, mapping);
      // No transition found a place in the new profile, so the fixture's entry goes too instead of
      // staying behind as an empty object.
      if (rebuilt.empty()) {
        all.stable_erase(entry);  // the other fixtures keep their order, as with the browser's delete
      } else {
        entry->value() = std::move(rebuilt);
      }
    }
  }
}

// Step 3: each fixture on the old profile, in show order, must fit with the new channel count among
// the fixtures of other profiles and those of this profile placed before it.
void checkFit(const json::Array& fixtures, const json::Array& profiles, std::string_view profileId,
              std::size_t usedCount) {
  // The keys are views of the profiles' own text, so `profiles` must not change while this map is
  // in use. `try_emplace` keeps the first of any duplicate IDs, matching `findProfile`.
  std::unordered_map<std::string_view, std::size_t> channelCounts;
  for (const json::Value& profile : profiles) {
    if (profile.is_object())
      channelCounts.try_emplace(textField(profile, "id"), profileChannels(profile).size());
  }
  const auto onOldProfile = [&](const json::Value& fixture) {
    return textField(fixture, "profileId") == profileId;
  };
  // Fixtures on the old profile are left out at the start; otherwise each would collide with the
  // slots it already occupies.
  PatchSlots slots(
      fixtures,
      [&](const json::Value& fixture) -> std::optional<std::size_t> {
        const auto count = channelCounts.find(textField(fixture, "profileId"));
        return count == channelCounts.end() ? std::nullopt : std::optional<std::size_t>(count->second);
      },
      [&](const json::Value& fixture) { return !onOldProfile(fixture); });
  const auto count = static_cast<std::int64_t>(usedCount);
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    const json::Value& fixture = fixtures[i];
    if (!fixture.is_object() || !onOldProfile(fixture)) continue;
    const auto placement = placementOf(fixture);
    if (!placement) continue;
    const auto [universe, start] = *placement;
    const std::string name(textField(fixture, "name"));
    const std::string where = " in Universe " + numberText(universe) + ".";
    // The last address used is start + count - 1: eight channels from 505 end at 512 and fit, from
    // 506 they don't. Testing this first means the slot lookup below never gets a range past the
    // end.
    if (start + count - 1 > static_cast<std::int64_t>(kUniverseSize))
      fail(name + " would extend past address 512" + where);
    UniverseSlots& taken = slots.universe(universe);
    // `firstHolder` gives an index into `fixtures`, negative when the range is free, which lets
    // the message name the other fixture.
    if (const int other = taken.firstHolder(start, count); other >= 0) {
      fail(name + " would overlap " +
           std::string(textField(fixtures[static_cast<std::size_t>(other)], "name")) + where);
    }
    // Recorded only after both checks pass, so later fixtures on this profile are tested against
    // this one's new footprint. When two of them clash, the later one is reported as the offender.
    taken.place(start, count, static_cast<int>(i));
  }
}

// Step 5: each moved fixture's levels and transitions in every cue, and its tracks in every timeline.
void carryCues(json::Value& show, const std::vector<std::string>& movedIds, const json::Value& from,
               const json::Value& to, const ChannelMapping& mapping) {
  const std::vector<bool> toFine = fineSlots(to);
  forEachCue(show, [&](json::Object& cue) {
    for (const std::string& fixtureId : movedIds) remapCue(cue, fixtureId, from, to, toFine, mapping);
  });
  json::Object& document = show.get_object();
  // Timelines are reached through the scenes, separately from the cue walk above. Members are only
  // looked up with `find`, so a show without scenes or timelines isn't given empty ones.
  const auto scenes = document.find("scenes");
  if (scenes == document.end() || !scenes->value().is_array()) return;
  for (json::Value& scene : scenes->value().get_array()) {
    if (!scene.is_object()) continue;
    const auto timeline = scene.get_object().find("timeline");
    if (timeline == scene.get_object().end() || !timeline->value().is_object()) continue;
    for (const std::string& fixtureId : movedIds) {
      remapTracks(timeline->value().get_object(), fixtureId, from, to, toFine, mapping);
    }
  }
}

}  // namespace

// Edits its own by-value `show` and returns it. All checks come before the first change to the
// document, and the old profile entry stays in place until the fixtures have been repointed.
json::Value replaceProfile(json::Value show, std::string_view profileId, const json::Value& newProfile,
                           const std::optional<ChannelMapping>& mapping) {
  // The profile is still in the show.
  if (!show.is_object()) fail(kProfileGone);
  json::Object& document = show.get_object();
  auto profilesIt = document.find("profiles");
  if (profilesIt == document.end() || !profilesIt->value().is_array()) fail(kProfileGone);
  json::Array& profiles = profilesIt->value().get_array();
  const auto oldIndex = findProfile(profiles, profileId);
  if (!oldIndex) fail(kProfileGone);
  const json::Value oldProfile = profiles[*oldIndex];

  // A new id that already names another profile moves the fixtures to that profile.
  const std::string_view newId = newProfile.is_object() ? textField(newProfile, "id") : std::string_view{};
  std::optional<std::size_t> existing;
  // When the ID is unchanged the search is skipped, as it would find the old profile itself and
  // the entry would then be erased instead of replaced.
  if (newId != profileId) existing = findProfile(profiles, newId);
  // If the ID belongs to another profile in the show, that stored profile is used and the rest of
  // `newProfile` is ignored. It is copied, so erasing from the list later can't affect it.
  const json::Value used = existing ? profiles[*existing] : newProfile;
  validateProfile(used);
  const std::string usedId(textField(used, "id"));
  const std::size_t usedCount = profileChannels(used).size();

  // Every fixture on the old profile still fits with the new channel count.
  json::Array noFixtures;
  json::Value* fixtureList = document.if_contains("fixtures");
  json::Array& fixtures = fixtureList && fixtureList->is_array() ? fixtureList->get_array() : noFixtures;
  const auto onOldProfile = [&](const json::Value& fixture) {
    return fixture.is_object() && textField(fixture, "profileId") == profileId;
  };
  checkFit(fixtures, profiles, profileId, usedCount);

  // The mapping given, or the default one.
  const ChannelMapping channelMapping = mapping ? *mapping : mapProfileChannels(oldProfile, used, true);

  // The cues follow the fixtures to the new profile, then the fixtures are repointed.
  std::vector<std::string> movedIds;
  // The IDs are collected while the fixtures still carry the old `profileId`; after the repointing
  // loop this test would no longer find them.
  for (const json::Value& fixture : fixtures) {
    if (onOldProfile(fixture)) movedIds.emplace_back(textField(fixture, "id"));
  }
  // `profiles` and `fixtures` are references into the document and are used again below, so this
  // step must not add or remove top-level members of the show.
  carryCues(show, movedIds, oldProfile, used, channelMapping);
  for (json::Value& fixture : fixtures) {
    if (onOldProfile(fixture)) fixture.get_object()["profileId"] = usedId;
  }

  // The old profile gives way: removed when the fixtures moved to an existing one, else replaced.
  if (existing) {
    // `oldIndex` is still valid because nothing has been inserted into or erased from the list.
    // `existing` may be off by one after this, but the fixtures refer to their profile by ID.
    profiles.erase(profiles.begin() + static_cast<std::ptrdiff_t>(*oldIndex));
  } else {
    profiles[*oldIndex] = used;
  }
  return show;
}

// Deletes a profile, along with the fixtures that use it if `removeFixtures` is set; without that
// flag, a profile in use is refused before anything changes.
json::Value removeProfile(json::Value show, std::string_view profileId, bool removeFixtures) {
  const json::Array* profiles = show.is_object() ? arrayField(show, "profiles") : nullptr;
  const auto index = profiles ? findProfile(*profiles, profileId) : std::nullopt;
  if (!index) fail(kProfileGone);
  // IDs are copied as strings because the loop below moves `show` through `removeFixture`, after
  // which views and pointers into the earlier document can't be relied on.
  std::vector<std::string> users;
  if (const json::Array* fixtures = arrayField(show, "fixtures")) {
    for (const json::Value& fixture : *fixtures) {
      if (fixture.is_object() && textField(fixture, "profileId") == profileId) {
        users.emplace_back(textField(fixture, "id"));
      }
    }
  }
  if (!users.empty() && !removeFixtures) fail("This profile is still in use by patched fixtures.");
  for (const std::string& fixtureId : users) show = removeFixture(std::move(show), fixtureId);
  // The list is fetched afresh from the returned show for the same reason. Reusing `index` depends
  // on `removeFixture` leaving the order of the profiles alone.
  json::Array& list = show.get_object()["profiles"].get_array();
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
  return show;
}

}  // namespace pellora::show
