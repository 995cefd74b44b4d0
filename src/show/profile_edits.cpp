/*
 * Swaps or removes a fixture profile in a show document and carries along what depends on its
 * channel layout. A replacement first picks the profile to use, then tests that each of its
 * fixtures still fits its universe, and only then rewrites cue levels, transitions and timeline
 * tracks through a channel mapping from new index to old. Repointing the fixtures and changing the
 * profile list come last, because the earlier steps find the affected fixtures by their old
 * profile id. Both entry points take the show by value and return the edited document.
 */
#include "show/profile_edits.hpp"

#include <array>
#include <string>
#include <unordered_map>

#include "show/channel_mapping.hpp"
#include "show/channel_values.hpp"
#include "show/patch.hpp"
#include "show/profiles.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

constexpr const char* kProfileGone = "That fixture profile is no longer in this show.";

// The first entry wins when an id occurs twice, and entries that are not objects are passed over.
// An index is returned so that callers can overwrite or erase the entry in their own array.
std::optional<std::size_t> findProfile(const json::Array& profiles, std::string_view id) {
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    if (profiles[i].is_object() && stringField(profiles[i], "id") == id) {
      return i;
    }
  }
  return std::nullopt;
}

// Adding half the divisor before dividing does the rounding: from a maximum of 65535 to 255, 128
// gives 130815 / 131070 = 0 and 129 gives 131325 / 131070 = 1.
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
    // The mapping is indexed by new channel and holds the old channel it takes over, negative for
    // none. With {2, -1, 0}, the old entry "2" becomes "0", the old "0" becomes "2", and new
    // channel 1 starts without a transition. New channels past the mapping's end count as
    // unmapped.
    const int source = k < mapping.size() ? mapping[k] : -1;
    if (source < 0 || toFine[k] || !hasEditableTransition(channels[k])) continue;
    const auto found = old.find(std::to_string(source));
    if (found != old.end()) result[std::to_string(k)] = found->value();
  }
  // May be empty, which remapCue takes as the sign to drop the fixture's entry.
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
  for (json::Value& track : found->value().get_array()) {
    // Tracks of other fixtures pass through unchanged, so the kept tracks stay in their original
    // order.
    if (!track.is_object() || textField(track, "fixture") != fixtureId) {
      kept.push_back(std::move(track));
      continue;
    }
    const json::Value* slotValue = json::member(track, "slot");
    const auto slot = slotValue ? slotIndex(*slotValue) : std::nullopt;
    std::optional<std::size_t> target;
    // A track names its old slot while the mapping is keyed by new channel, so it is searched
    // backwards. If several new channels take over the same old one, the track goes to the lowest;
    // it is not duplicated. An unreadable slot skips the search and leaves no target.
    for (std::size_t k = 0; slot && k < mapping.size() && k < toChannels.size(); ++k) {
      if (mapping[k] >= 0 && static_cast<std::size_t>(mapping[k]) == *slot) {
        target = k;
        break;
      }
    }
    // The size test guards the fromChannels lookup below.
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
        // Keys without a whole-number value in this range stay as they are, while the track itself
        // still moves.
        if (value == key.get_object().end() || !json::isWholeIn(value->value(), 0, 4294967295.0)) continue;
        const auto old = static_cast<std::uint64_t>(json::toNumber(value->value()));
        std::uint64_t scaled;
        if (relay) {
          // A relay gets only the two end values, whatever its channel maximum: with an old
          // maximum of 255, 127 gives 0 and 128 gives 255.
          scaled = 2 * old >= oldMax ? 255 : 0;  // value >= oldMax / 2, in whole numbers
        } else {
          scaled = roundedScale(old, newMax, oldMax);
        }
        value->value() = static_cast<std::int64_t>(scaled);
      }
    }
    kept.push_back(std::move(track));
  }
  // The list is replaced only after the loop, which has been moving tracks out of it.
  found->value() = std::move(kept);
}

// Serves scenes and sequence steps alike, since both may hold `values` and `channelTransitions`
// keyed by fixture id. A fixture without an entry gets none.
void remapCue(json::Value& cue, std::string_view fixtureId, const json::Value& from, const json::Value& to,
              const std::vector<bool>& toFine, const ChannelMapping& mapping) {
  if (!cue.is_object()) return;
  json::Object& fields = cue.get_object();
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
      if (rebuilt.empty()) {
        all.stable_erase(entry);  // the other fixtures keep their order, as with the browser's delete
      } else {
        entry->value() = std::move(rebuilt);
      }
    }
  }
}

// Last address of each placed fixture per universe: the occupancy the fit test checks against.
struct FitTable {
  // Each array holds, at address - 1, the index in the fixture list of the fixture occupying that
  // address, or -1 when it is free.
  std::unordered_map<double, std::array<int, 512>> universes;

  std::array<int, 512>& of(double universe) {
    auto [it, inserted] = universes.try_emplace(universe);
    // A new array starts out as zeros, and 0 is a valid fixture index, so it must be filled before
    // use.
    if (inserted) it->second.fill(-1);
    return it->second;
  }
};

}  // namespace

// The profile lookup, validation and fit test all run before the first change to the document.
json::Value replaceProfile(json::Value show, std::string_view profileId, const json::Value& newProfile,
                           const std::optional<ChannelMapping>& mapping) {
  if (!show.is_object()) fail(kProfileGone);
  json::Object& document = show.get_object();
  auto profilesIt = document.find("profiles");
  if (profilesIt == document.end() || !profilesIt->value().is_array()) fail(kProfileGone);
  json::Array& profiles = profilesIt->value().get_array();
  const auto oldIndex = findProfile(profiles, profileId);
  if (!oldIndex) fail(kProfileGone);
  const json::Value oldProfile = profiles[*oldIndex];

  // 2. A new id that already names another profile moves the fixtures to that profile.
  const std::string_view newId = newProfile.is_object() ? textField(newProfile, "id") : std::string_view{};
  std::optional<std::size_t> existing;
  // With an unchanged id this is an edit in place, so `existing` stays empty and the old entry is
  // not taken for a clash.
  if (newId != profileId) existing = findProfile(profiles, newId);
  // When the id is taken, the show's own profile is used and the rest of newProfile is ignored.
  const json::Value used = existing ? profiles[*existing] : newProfile;
  validateProfile(used);
  const std::string usedId(textField(used, "id"));
  const std::size_t usedCount = profileChannels(used).size();

  // 3. Fit test: the other fixtures first, then this profile's fixtures one by one in show order.
  json::Array* fixtures = nullptr;
  if (auto it = document.find("fixtures"); it != document.end() && it->value().is_array()) {
    fixtures = &it->value().get_array();
  }
  json::Array noFixtures;
  json::Array& fixtureList = fixtures ? *fixtures : noFixtures;
  // The keys are views into the profiles' own strings, so the map may be read only while the
  // profile list is unchanged.
  std::unordered_map<std::string_view, std::size_t> channelCounts;
  for (const json::Value& profile : profiles) {
    if (profile.is_object())
      channelCounts.try_emplace(textField(profile, "id"), profileChannels(profile).size());
  }
  const auto onOldProfile = [&](const json::Value& fixture) {
    return fixture.is_object() && textField(fixture, "profileId") == profileId;
  };
  FitTable table;
  // Dereferences the address member, so callers must test it for null first; the order of their
  // conditions matters.
  const auto addressOf = [](const json::Value& fixture) {
    return wholeIn(*json::member(fixture, "address"), 1, 512);
  };
  for (std::size_t i = 0; i < fixtureList.size(); ++i) {
    const json::Value& fixture = fixtureList[i];
    if (!fixture.is_object() || onOldProfile(fixture)) continue;
    const json::Value* universe = json::member(fixture, "universe");
    const json::Value* address = json::member(fixture, "address");
    const auto countIt = channelCounts.find(textField(fixture, "profileId"));
    if (!universe || !json::isFinite(*universe) || !address || !addressOf(fixture) ||
        countIt == channelCounts.end()) {
      continue;
    }
    auto& slots = table.of(json::toNumber(*universe));
    const auto start = static_cast<std::size_t>(*addressOf(fixture));
    // A fixture that already runs past the universe is counted up to address 512 only.
    for (std::size_t a = start; a < start + countIt->second && a <= 512; ++a) {
      // Where other fixtures already overlap, the earlier one keeps the address and is the one a
      // clash message names.
      if (slots[a - 1] < 0) slots[a - 1] = static_cast<int>(i);
    }
  }
  for (std::size_t i = 0; i < fixtureList.size(); ++i) {
    const json::Value& fixture = fixtureList[i];
    if (!onOldProfile(fixture)) continue;
    const json::Value* universe = json::member(fixture, "universe");
    const json::Value* address = json::member(fixture, "address");
    if (!universe || !json::isFinite(*universe) || !address || !addressOf(fixture)) continue;
    const double universeNumber = json::toNumber(*universe);
    const auto start = static_cast<std::size_t>(*addressOf(fixture));
    const std::string name(textField(fixture, "name"));
    // The last address is inclusive: from 510, three channels end at 512 and fit, four do not.
    if (start + usedCount - 1 > 512) {
      fail(name + " would extend past address 512 in Universe " + numberText(universeNumber) + ".");
    }
    auto& slots = table.of(universeNumber);
    for (std::size_t a = start; a < start + usedCount; ++a) {
      if (slots[a - 1] >= 0) {
        fail(name + " would overlap " +
             std::string(textField(fixtureList[static_cast<std::size_t>(slots[a - 1])], "name")) +
             " in Universe " + numberText(universeNumber) + ".");
      }
    }
    // Marking the addresses makes this profile's later fixtures collide with this one. If a
    // profile grows from 3 to 5 channels, fixtures at 1 and 4 fail, because the first now covers 1
    // to 5.
    for (std::size_t a = start; a < start + usedCount; ++a) slots[a - 1] = static_cast<int>(i);
  }

  // 4-5. Carry every cue's levels, transitions and timeline tracks over, then repoint the fixtures.
  const ChannelMapping channelMapping = mapping ? *mapping : mapProfileChannels(oldProfile, used, true);
  const std::vector<bool> usedFine = fineSlots(used);
  std::vector<std::string> movedIds;
  for (const json::Value& fixture : fixtureList) {
    if (onOldProfile(fixture)) movedIds.emplace_back(textField(fixture, "id"));
  }
  if (auto scenesIt = document.find("scenes"); scenesIt != document.end() && scenesIt->value().is_array()) {
    for (json::Value& scene : scenesIt->value().get_array()) {
      if (!scene.is_object()) continue;
      json::Object& sceneFields = scene.get_object();
      // These pointers are looked up once per scene and stay valid through the loop below:
      // remapCue changes what lies inside `values` and `channelTransitions`, but adds or removes
      // no field of the scene itself.
      json::Array* steps = nullptr;
      if (auto sequence = sceneFields.find("sequence");
          sequence != sceneFields.end() && sequence->value().is_object()) {
        if (auto it = sequence->value().get_object().find("steps");
            it != sequence->value().get_object().end() && it->value().is_array()) {
          steps = &it->value().get_array();
        }
      }
      json::Object* timeline = nullptr;
      if (auto it = sceneFields.find("timeline"); it != sceneFields.end() && it->value().is_object()) {
        timeline = &it->value().get_object();
      }
      for (const std::string& fixtureId : movedIds) {
        remapCue(scene, fixtureId, oldProfile, used, usedFine, channelMapping);
        if (steps) {
          for (json::Value& step : *steps)
            remapCue(step, fixtureId, oldProfile, used, usedFine, channelMapping);
        }
        if (timeline) remapTracks(*timeline, fixtureId, oldProfile, used, usedFine, channelMapping);
      }
    }
  }
  // Must follow the collection of movedIds, since onOldProfile stops matching a fixture once its
  // profileId changes.
  for (json::Value& fixture : fixtureList) {
    if (onOldProfile(fixture)) fixture.get_object()["profileId"] = usedId;
  }

  // 6. The old profile gives way: removed when the fixtures moved to an existing one, else replaced.
  if (existing) {
    // Erasing shifts the later entries down, so `existing` must not be used as an index after
    // this.
    profiles.erase(profiles.begin() + static_cast<std::ptrdiff_t>(*oldIndex));
  } else {
    profiles[*oldIndex] = used;
  }
  return show;
}

json::Value removeProfile(json::Value show, std::string_view profileId, bool removeFixtures) {
  const json::Array* profiles = show.is_object() ? arrayField(show, "profiles") : nullptr;
  const auto index = profiles ? findProfile(*profiles, profileId) : std::nullopt;
  if (!index) fail(kProfileGone);
  // The ids are copied because the show they come from is moved into removeFixture below.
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
  // The list is fetched afresh, as the earlier pointer belongs to the show before the removals.
  // The index is still the earlier one, so removeFixture must leave the order of the profiles
  // alone.
  json::Array& list = show.get_object()["profiles"].get_array();
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
  return show;
}

}  // namespace pellora::show
