/*
 * Validates, evaluates and edits the keyframe timeline of a scene, and lists the media that a
 * show's timelines use. Validation is strict and stops at the first failure, with channels looked
 * up through a ShowIndex. Evaluation reads the show directly and tolerates damaged data: it groups
 * tracks by fixture, finds the keys on both sides of the playhead, and blends them over the
 * scene's own levels. Edits work on a copy of the timeline and keep keys in time order, which the
 * key search in evaluation relies on.
 */
#include "show/timelines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "show/channel_values.hpp"
#include "show/fixture_levels.hpp"
#include "show/pixel_effects.hpp"
#include "show/profiles.hpp"
#include "show/show_index.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

constexpr std::size_t kMaxPeaks = 480;
constexpr std::size_t kMaxMediaName = 200;
constexpr std::array<std::string_view, 2> kAudioTypes = {"audio/mpeg", "audio/wav"};
constexpr std::array<std::string_view, 2> kVideoTypes = {"video/mp4", "video/webm"};

bool isOneOf(std::string_view text, std::span<const std::string_view> choices) {
  return std::find(choices.begin(), choices.end(), text) != choices.end();
}

// A media id is exactly 64 lower-case hexadecimal digits, so the same digits with upper-case
// letters fail.
bool isMediaId(const json::Value& value) {
  const auto id = json::stringOf(value);
  return id && id->size() == 64 && std::all_of(id->begin(), id->end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool isVideoId(const json::Value& value) {
  const auto id = json::stringOf(value);
  return id && id->size() == 11 && std::all_of(id->begin(), id->end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
         });
}

// The media may not run longer than the timeline. A video must have no "peaks" member, not even an
// empty list, while audio must bring its peaks, each a whole number from 0 to 255.
bool isMediaTrack(const json::Value& music, double timelineDuration) {
  if (!music.is_object() || !json::member(music, "id") || !isMediaId(*json::member(music, "id")) ||
      !isTextField(music, "name", kMaxMediaName)) {
    return false;
  }
  const auto type = stringField(music, "type");
  if (!type || (!isOneOf(*type, kAudioTypes) && !isOneOf(*type, kVideoTypes))) return false;
  const json::Value* duration = json::member(music, "duration");
  if (!duration || !json::isWholeIn(*duration, 1, timelineDuration)) return false;
  const json::Value* peaks = json::member(music, "peaks");
  // Tested before the null check below, because for video a missing list is the valid case.
  if (isOneOf(*type, kVideoTypes)) return peaks == nullptr;
  if (!peaks || !isList(*peaks, kMaxPeaks, 1)) return false;
  return std::all_of(peaks->get_array().begin(), peaks->get_array().end(),
                     [](const json::Value& peak) { return json::isWholeIn(peak, 0, 255); });
}

// One fixture channel. Tracks are checked for repeats through a hash set: a timeline may hold 262,144
// of them, far too many to compare in pairs.
struct ChannelKey {
  std::string_view fixture;
  std::int64_t slot;
  bool operator==(const ChannelKey&) const = default;
};

// Slots of one fixture always get different hashes, since they add different numbers to the same
// product. Keys of different fixtures may still collide, which costs time but not correctness,
// because equality compares both members.
struct ChannelKeyHash {
  std::size_t operator()(const ChannelKey& key) const {
    return std::hash<std::string_view>()(key.fixture) * 1031 + static_cast<std::size_t>(key.slot);
  }
};

// The track's channel: its fixture facts and slot, when it names a non-fine channel of a patched fixture.
struct TrackChannel {
  std::string_view fixtureId;
  // Never null, and its profile is never null either: trackChannel returns nothing for a fixture
  // without one.
  const FixtureFacts* fixture;
  std::int64_t slot;
};

std::optional<TrackChannel> trackChannel(const ShowIndex& index, const json::Value& track) {
  if (!track.is_object()) return std::nullopt;
  const auto fixtureId = stringField(track, "fixture");
  if (!fixtureId) return std::nullopt;
  const auto fixture = index.fixtures.find(*fixtureId);
  if (fixture == index.fixtures.end() || !fixture->second.profile) return std::nullopt;
  const ProfileFacts& profile = *fixture->second.profile;
  const json::Value* slotValue = json::member(track, "slot");
  // The count is tested first because it is unsigned: with no channels, count minus one would wrap
  // to a huge limit and the slot would then index past the end of the fine flags.
  const auto slot = slotValue && profile.channelCount > 0
                        ? wholeIn(*slotValue, 0, static_cast<double>(profile.channelCount - 1))
                        : std::nullopt;
  if (!slot || profile.fine[static_cast<std::size_t>(*slot)]) return std::nullopt;
  return TrackChannel{*fixtureId, &fixture->second, *slot};
}

// Requires strictly rising whole times within the duration. With a duration of 1000, keys at 0,
// 500 and 500 fail at the third, which must be at least 501. A relay channel also needs an on/off
// level, and "released" is either absent or true, so a stored false is refused.
void checkKeys(const json::Array& keys, double duration, double maxValue, bool relay) {
  // One below the first allowed time, so that a key at 0 passes.
  double previous = -1;
  for (const json::Value& key : keys) {
    const json::Value* time = key.is_object() ? json::member(key, "time") : nullptr;
    const json::Value* value = key.is_object() ? json::member(key, "value") : nullptr;
    const json::Value* released = key.is_object() ? json::member(key, "released") : nullptr;
    if (!time || !json::isWholeIn(*time, previous + 1, duration) || !value ||
        !json::isWholeIn(*value, 0, maxValue) || (relay && !isOnOffLevel(*value)) ||
        (released && !json::isTrue(released))) {
      fail("Invalid keyframe time or channel level.");
    }
    previous = json::toNumber(*time);
  }
}

// ---- Evaluation ---------------------------------------------------------------------------------

double keyTime(const json::Value& key) {
  // A key without a usable time counts as time 0, so sorting and evaluation can go on without
  // throwing.
  const json::Value* time = key.is_object() ? json::member(key, "time") : nullptr;
  return time && json::isNumber(*time) ? json::toNumber(*time) : 0;
}

// A key's level, held inside the channel's range so that damaged data cannot write past it.
std::uint64_t keyValue(const json::Value& key, std::uint64_t maxValue) {
  const json::Value* value = key.is_object() ? json::member(key, "value") : nullptr;
  const double level = value && json::isNumber(*value) ? json::roundHalfUp(json::toNumber(*value)) : 0;
  // Written as a negation so that NaN also gives 0. The upper limit is compared before the cast,
  // because converting a double that is out of range to an integer is undefined. With a maximum of
  // 255, a level of 300.7 gives 255 and -4 gives 0.
  if (!(level > 0)) return 0;
  return level >= static_cast<double>(maxValue) ? maxValue : static_cast<std::uint64_t>(level);
}

// A channel under timeline control at the playhead. The ends are doubles because a falling fade
// needs a negative difference, which unsigned values would wrap.
struct ControlledChannel {
  std::size_t slot;
  double from;
  double to;
  double fraction;
};

// A channel whose latest key hands it back. The value reaches only the editor levels, not the
// output.
struct ReleasedChannel {
  std::size_t slot;
  std::uint64_t value;
};

// The view and pointers refer to the show and the scene, so a group is usable only while both stay
// unchanged.
struct FixtureTracks {
  std::string_view id;
  const json::Value* fixture;
  std::vector<const json::Value*> tracks;
};

const json::Value* findProfile(const json::Value& show, std::string_view id) {
  for (const json::Value& profile : listField(show, "profiles")) {
    if (profile.is_object() && stringField(profile, "id") == id) return &profile;
  }
  return nullptr;
}

// The scene's "snap" or "fade" for one slot of a fixture, or empty.
std::string_view transitionSetting(const json::Value& scene, std::string_view fixtureId, std::size_t slot) {
  // Settings are keyed by fixture id and then by the slot as decimal text, so slot 12 is looked up
  // as "12". The returned view points into the scene.
  const json::Value* transitions = json::member(scene, "channelTransitions");
  const json::Value* settings =
      transitions && transitions->is_object() ? json::member(*transitions, fixtureId) : nullptr;
  if (!settings || !settings->is_object()) return {};
  const json::Value* setting = json::member(*settings, std::to_string(slot));
  return setting ? json::stringOf(*setting).value_or(std::string_view()) : std::string_view();
}

// ---- Key edits ----------------------------------------------------------------------------------

json::Value keyJson(std::int64_t time, std::uint64_t value, bool released) {
  json::Object key;
  key["time"] = time;
  key["value"] = static_cast<std::int64_t>(value);
  // The flag is left out rather than written as false, because checkKeys accepts only true.
  if (released) key["released"] = true;
  return key;
}

bool isTrackOf(const json::Value& track, const KeyEdit& edit) {
  if (!track.is_object() || stringField(track, "fixture") != edit.fixture) return false;
  const json::Value* slot = json::member(track, "slot");
  return slot && json::isNumber(*slot) && json::toNumber(*slot) == static_cast<double>(edit.slot);
}

// Unlike keyTime, a key without a numeric time matches nothing here, so an edit at time 0 does not
// remove a damaged key.
bool timeIs(const json::Value& key, std::int64_t time) {
  const json::Value* value = key.is_object() ? json::member(key, "time") : nullptr;
  return value && json::isNumber(*value) && json::toNumber(*value) == static_cast<double>(time);
}

// Applies one edit to the timeline's tracks; false when it would change nothing.
bool applyEdit(json::Array& tracks, const KeyEdit& edit) {
  const auto track = std::find_if(tracks.begin(), tracks.end(),
                                  [&](const json::Value& candidate) { return isTrackOf(candidate, edit); });
  const json::Array* oldKeys = track != tracks.end() ? arrayField(*track, "keys") : nullptr;
  // For an edit that is not a move both times are equal, and the steps below then treat it as
  // replacing or deleting one key.
  const std::int64_t from = edit.from.value_or(edit.time);
  const json::Value* moving = nullptr;
  if (oldKeys) {
    const auto found = std::find_if(oldKeys->begin(), oldKeys->end(),
                                    [&](const json::Value& key) { return timeIs(key, from); });
    if (found != oldKeys->end()) moving = &*found;
  }
  const bool wasReleased = moving && json::isTrue(json::member(*moving, "released"));
  // An explicit flag wins. Otherwise only a real change of time carries the old flag along: a
  // released key moved from 1000 to 2000 stays released, but a new level at 1000 clears it.
  const bool released = edit.released.value_or(from != edit.time && wasReleased);

  if (!moving && !edit.value) return false;  // deleting a key that is not there

  // Rebuilds the list without the key at the old time and without one already at the target, so a
  // move overwrites what it lands on. With keys at 0, 1000 and 2000, moving 1000 to 2000 leaves 0
  // and 2000, the latter with the edit's level.
  json::Array keys;
  if (oldKeys) {
    for (const json::Value& key : *oldKeys) {
      if (!timeIs(key, from) && !timeIs(key, edit.time)) keys.push_back(key);
    }
  }
  if (edit.value) keys.push_back(keyJson(edit.time, *edit.value, released));
  // The new key was appended at the end, but timelineLevels bisects the list and needs it in time
  // order.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const json::Value& a, const json::Value& b) { return keyTime(a) < keyTime(b); });
  // Covers the edit that gives a key its own time, level and flag again, and a move onto an
  // identical key.
  if (oldKeys && std::equal(keys.begin(), keys.end(), oldKeys->begin(), oldKeys->end(), json::deepEqual)) {
    return false;
  }

  if (track != tracks.end()) {
    // Deleting the last key removes the whole track. The erase, like the assignment below, ends
    // the life of the old keys, so the pointers into them must not be used after this point.
    if (keys.empty()) {
      tracks.erase(track);
    } else {
      track->get_object()["keys"] = std::move(keys);
    }
  } else if (!keys.empty()) {
    json::Object created;
    created["fixture"] = edit.fixture;
    created["slot"] = static_cast<std::int64_t>(edit.slot);
    created["startReleased"] = true;
    created["keys"] = std::move(keys);
    tracks.emplace_back(std::move(created));
  }
  return true;
}

}  // namespace

json::Value newTimeline() {
  json::Object timeline;
  timeline["duration"] = kNewTimelineDuration;
  timeline["tracks"] = json::Array();
  return timeline;
}

// The index must come from the show this scene belongs to. The duration is settled first because
// effects, media and keys are all measured against it.
void validateTimeline(const ShowIndex& index, const json::Value& timeline) {
  // The frame every other check measures against.
  const json::Value* durationValue = timeline.is_object() ? json::member(timeline, "duration") : nullptr;
  const json::Value* tracksValue = timeline.is_object() ? json::member(timeline, "tracks") : nullptr;
  if (!durationValue || !json::isWholeIn(*durationValue, 1, static_cast<double>(kMaxTimelineDuration)) ||
      !tracksValue || !isList(*tracksValue, kMaxTimelineTracks)) {
    fail("Invalid timeline or duration.");
  }
  const double duration = json::toNumber(*durationValue);

  // Timed pixel effects must lie inside the timeline.
  const json::Value* effects = json::member(timeline, "pixelEffects");
  // Missing effects go through the same check as an empty list.
  validateEffects(effects ? *effects : json::Value(json::Array()), duration);

  // 3-4. At most one media source.
  const json::Value* music = json::member(timeline, "music");
  if (music && !isMediaTrack(*music, duration)) fail("Invalid timeline media track.");
  if (const json::Value* youtube = json::member(timeline, "youtube")) {
    const json::Value* id = youtube->is_object() ? json::member(*youtube, "id") : nullptr;
    // Any media track rules out a link, even when both are valid on their own.
    if (music || !id || !isVideoId(*id)) fail("Invalid YouTube timeline link.");
  }

  // The tracks.
  const json::Array& tracks = tracksValue->get_array();
  std::unordered_set<ChannelKey, ChannelKeyHash> seen;
  seen.reserve(tracks.size());
  for (const json::Value& track : tracks) {
    const auto channel = trackChannel(index, track);
    const json::Value* keys = channel ? json::member(track, "keys") : nullptr;
    // Keys sit on distinct whole milliseconds from 0 to the duration, so a timeline of 30000 has
    // room for 30001. The pointer is also null when no channel was found, which makes the later
    // uses of the channel valid.
    if (!keys || !isList(*keys, static_cast<std::size_t>(duration) + 1, 1)) {
      fail("A keyframe track needs a patched fixture channel.");
    }
    const json::Value* startReleased = json::member(track, "startReleased");
    if (startReleased && !json::isTrue(startReleased)) fail("Invalid timeline channel starting state.");
    if (!seen.insert({channel->fixtureId, channel->slot}).second) {
      fail("A fixture channel can have only one keyframe track.");
    }
    const ProfileFacts& profile = *channel->fixture->profile;
    const auto slot = static_cast<std::size_t>(channel->slot);
    const auto maxValue = static_cast<double>(channelMaxValue(profileChannels(*profile.profile)[slot]));
    checkKeys(keys->get_array(), duration, maxValue, profile.relay[slot]);
  }
}

void validateTimeline(const json::Value& show, const json::Value& timeline) {
  validateTimeline(indexShow(show), timeline);
}

// Works per fixture in two passes. The first writes the levels at the previous and next keys into
// two full level arrays, and the second blends each controlled channel between them. Fixtures
// without an active track keep the scene's values.
TimelineLevels timelineLevels(const json::Value& show, const json::Value& scene, double time,
                              bool beforeKey) {
  TimelineLevels result;
  // Static so that the pointer to it stays valid for the whole call when the scene has no usable
  // values.
  static const json::Value kNoValues = json::Object();
  const json::Value* sceneValues = scene.is_object() ? json::member(scene, "values") : nullptr;
  if (!sceneValues || !sceneValues->is_object()) sceneValues = &kNoValues;
  result.values = sceneValues->get_object();
  const json::Value* timeline = scene.is_object() ? json::member(scene, "timeline") : nullptr;
  const json::Array* tracks = timeline && timeline->is_object() ? arrayField(*timeline, "tracks") : nullptr;
  if (!tracks || tracks->empty()) return result;

  // Tracks grouped by fixture, fixtures in the order they first appear; the first fixture with an id wins.
  std::unordered_map<std::string_view, const json::Value*> fixtures;
  for (const json::Value& fixture : listField(show, "fixtures")) {
    if (const auto id = fixture.is_object() ? stringField(fixture, "id") : std::nullopt)
      fixtures.try_emplace(*id, &fixture);
  }
  std::vector<FixtureTracks> groups;
  // Maps a fixture id to its position in the groups, not to an address, because the vector may
  // move its elements as it grows.
  std::unordered_map<std::string_view, std::size_t> groupOf;
  for (const json::Value& track : *tracks) {
    const auto id = track.is_object() ? stringField(track, "fixture") : std::nullopt;
    const auto fixture = id ? fixtures.find(*id) : fixtures.end();
    if (fixture == fixtures.end()) continue;
    const auto [group, added] = groupOf.try_emplace(*id, groups.size());
    if (added) groups.push_back({*id, fixture->second, {}});
    groups[group->second].tracks.push_back(&track);
  }

  // Held back until every fixture is done, because the editor's values start as a copy of the
  // finished output values.
  std::vector<std::pair<std::string_view, std::vector<std::uint8_t>>> editorLevels;
  for (const FixtureTracks& group : groups) {
    const auto profileId = stringField(*group.fixture, "profileId");
    const json::Value* profile = profileId ? findProfile(show, *profileId) : nullptr;
    if (!profile) continue;
    const json::Array& channels = profileChannels(*profile);
    const std::vector<std::uint8_t> base = fixtureLevels(show, *group.fixture, *sceneValues);
    // Both ends start from the scene's levels, so channels without an active key look the same at
    // either end.
    std::vector<std::uint8_t> from = base;
    std::vector<std::uint8_t> to = base;
    std::vector<ControlledChannel> controlled;
    std::vector<ReleasedChannel> released;

    for (const json::Value* track : group.tracks) {
      const json::Value* slotValue = json::member(*track, "slot");
      const auto slotNumber = slotValue && !channels.empty()
                                  ? wholeIn(*slotValue, 0, static_cast<double>(channels.size() - 1))
                                  : std::nullopt;
      const json::Array* keys = arrayField(*track, "keys");
      if (!slotNumber || !keys) continue;
      const auto slot = static_cast<std::size_t>(*slotNumber);
      const std::uint64_t maxValue = channelMaxValue(channels[slot]);

      // The last key at (or, for the look just before a key, strictly before) the time, by bisection.
      const auto after = std::partition_point(keys->begin(), keys->end(), [&](const json::Value& key) {
        return beforeKey ? keyTime(key) < time : keyTime(key) <= time;
      });
      const json::Value* last = after != keys->begin() ? &*(after - 1) : nullptr;
      const json::Value* next = after != keys->end() ? &*after : nullptr;

      // After a released key the channel is out of the timeline's control until the next key takes
      // effect, so there is no fade towards that key.
      if (last && json::isTrue(json::member(*last, "released"))) {
        released.push_back({slot, keyValue(*last, maxValue)});
        continue;
      }
      if (!last && json::isTrue(json::member(*track, "startReleased"))) continue;

      // Before the first key a track that does not start released fades from the scene's level,
      // counted from time 0. From a base of 100 to a key of 200 at 1000, the level at 250 is 125.
      const std::uint64_t fromValue =
          last ? keyValue(*last, maxValue) : readChannelValue(*profile, slot, base);
      // After the last key its level is held.
      const std::uint64_t toValue = next ? keyValue(*next, maxValue) : fromValue;
      writeChannelValue(*profile, slot, fromValue, from);
      writeChannelValue(*profile, slot, toValue, to);
      const double lastTime = last ? keyTime(*last) : 0;
      double fraction = 0;
      // A next key at 0 leaves no span to divide by, so the fraction stays 0. Damaged keys with
      // equal times can still yield NaN or infinity, which the two limits below bring back into
      // range.
      if (next && keyTime(*next) != 0) fraction = (time - lastTime) / (keyTime(*next) - lastTime);
      // Only a playhead outside the timeline (or damaged keys) leaves [0, 1]; the look there is the
      // nearest edge, never a level outside the channel.
      if (!(fraction > 0)) fraction = 0;
      if (fraction > 1) fraction = 1;
      controlled.push_back({slot, static_cast<double>(fromValue), static_cast<double>(toValue), fraction});
    }
    if (controlled.empty() && released.empty()) continue;

    // Starting from the earlier end means that a channel skipped below holds its previous level
    // until the next key is reached.
    std::vector<std::uint8_t> levels = from;
    for (const ControlledChannel& channel : controlled) {
      // A channel's meaning is resolved from the fixture's levels, so both arrays must be complete
      // first; this is why blending is a loop of its own. The addresses are compared to see
      // whether both ends resolve to the same channel.
      const json::Value& active = resolveChannel(*profile, channel.slot, from);
      // A channel that changes meaning during the step cannot pass through the levels in between.
      if (snapsInFade(active, transitionSetting(scene, group.id, channel.slot)) ||
          &resolveChannel(*profile, channel.slot, to) != &active) {
        continue;
      }
      const double value = channel.from + (channel.to - channel.from) * channel.fraction;
      writeChannelValue(*profile, channel.slot, static_cast<std::uint64_t>(json::roundHalfUp(value)), levels);
    }

    if (!controlled.empty()) {
      // One flag per slot, so that a slot reached twice is listed once and reading the flags in
      // order gives ascending indices.
      std::vector<bool> keyed(channels.size(), false);
      for (const ControlledChannel& channel : controlled) {
        keyed[channel.slot] = true;
        const json::Array* fine =
            channels[channel.slot].is_object() ? arrayField(channels[channel.slot], "fine") : nullptr;
        if (!fine) continue;
        for (const json::Value& entry : *fine) {
          if (const auto slot = wholeIn(entry, 0, static_cast<double>(channels.size() - 1)))
            keyed[*slot] = true;
        }
      }
      json::Array slots;
      for (std::size_t slot = 0; slot < keyed.size(); ++slot) {
        if (keyed[slot]) slots.emplace_back(static_cast<std::int64_t>(slot));
      }
      // Stores the full array, including channels the timeline does not control, which still have
      // the scene's levels.
      result.values[group.id] = levelsJson(levels);
      result.keyed[group.id] = std::move(slots);
    }
    // Must follow the storing of the output above, because it writes the released levels into the
    // same array. A fixture with only released keys therefore changes the editor's values and
    // nothing else.
    if (!released.empty()) {
      for (const ReleasedChannel& channel : released)
        writeChannelValue(*profile, channel.slot, channel.value, levels);
      editorLevels.emplace_back(group.id, std::move(levels));
    }
  }

  if (!editorLevels.empty()) {
    result.editorValues = result.values;
    for (const auto& [id, levels] : editorLevels) (*result.editorValues)[id] = levelsJson(levels);
  }
  return result;
}

KeyEditResult editKeys(const json::Value& timeline, std::span<const KeyEdit> edits) {
  json::Value edited = timeline;
  if (!edited.is_object()) return {timeline, false};
  // Creates the member when it is missing, and the next line replaces anything that is not a list.
  // This happens on the copy, so it does not show in the result when no edit changes anything.
  json::Value& tracks = edited.get_object()["tracks"];
  if (!tracks.is_array()) tracks = json::Array();
  bool changed = false;
  // The edit stands on the left so that it runs every time; the other way round, edits after the
  // first change would be skipped.
  for (const KeyEdit& edit : edits) changed = applyEdit(tracks.get_array(), edit) || changed;
  if (!changed) return {timeline, false};
  return {std::move(edited), true};
}

// A repeated id overwrites the record in its first position: the ids a, b, a give the second
// record of a, then b. YouTube links are not collected, since only "music" is read.
json::Array timelineMusic(const json::Value& show) {
  json::Array media;
  std::unordered_map<std::string, std::size_t> position;
  for (const json::Value& scene : listField(show, "scenes")) {
    const json::Value* timeline = scene.is_object() ? json::member(scene, "timeline") : nullptr;
    const json::Value* music = timeline && timeline->is_object() ? json::member(*timeline, "music") : nullptr;
    const auto id = music && music->is_object() ? stringField(*music, "id") : std::nullopt;
    if (!id) continue;
    const auto [entry, added] = position.try_emplace(std::string(*id), media.size());
    if (added) {
      media.push_back(*music);
    } else {
      media[entry->second] = *music;
    }
  }
  return media;
}

}  // namespace pellora::show
