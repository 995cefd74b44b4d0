/*
 * Converts between cues with fades and holds and tracks of keys in time. Towards a timeline, the
 * scene is flattened into entries, their starts give the moments to sample, and a private engine
 * is stepped through those in rising order while the samples are thinned into keys. Towards cues,
 * the look is read on both sides of each key time: equal looks lengthen a hold, different ones
 * become a fade or a jump. Times are milliseconds in here, while the fade and hold fields of cues
 * are seconds.
 */
#include "playback/cue_timeline.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.hpp"
#include "playback/playback_engine.hpp"
#include "playback/show_plan.hpp"
#include "show/pixel_effects.hpp"
#include "show/scenes.hpp"
#include "show/timelines.hpp"

namespace pellora::playback {

namespace {

// Limits in milliseconds: 24 hours for a timeline, one minute for a single fade and one hour for a
// single hold.
constexpr double kMaxTimelineMs = 86'400'000;
constexpr double kMaxFadeMs = 60'000;
constexpr double kMaxHoldMs = 3'600'000;

double numberOr0(const json::Value* value) {
  return json::finiteNumber(value).value_or(0);
}

// The cue pointer refers into the scene given to cuesOf, so that scene must outlive the entries.
struct CueEntry {
  const json::Value* cue;
  double duration;  // ms
  double fadeMs;
};

// The scene followed by its sequence steps.
std::vector<CueEntry> cuesOf(const json::Value& scene) {
  const json::Value* sequence = json::member(scene, "sequence");
  const json::Value none;
  const json::Value& header = sequence ? *sequence : none;
  std::vector<CueEntry> cues;
  // A fade of 1.2 seconds becomes 1200 ms. A fade that gives no finite number counts as 0.
  const auto add = [&](const json::Value& cue, double hold) {
    cues.push_back({&cue, static_cast<double>(show::cueDuration(cue, hold)),
                    json::roundHalfUp(numberOr0(json::member(cue, "fade")) * 1000)});
  };
  add(scene, numberOr0(json::member(header, "firstHold")));
  for (const json::Value& step : json::listField(header, "steps"))
    add(step, numberOr0(json::member(step, "hold")));
  return cues;
}

// Every "fade" setting found in any cue, per fixture and channel.
json::Object fadeTransitions(const std::vector<CueEntry>& cues) {
  json::Object found;
  for (const CueEntry& entry : cues) {
    const json::Value* transitions = json::member(*entry.cue, "channelTransitions");
    if (!transitions || !transitions->is_object()) continue;
    for (const auto& fixture : transitions->get_object()) {
      if (!fixture.value().is_object()) continue;
      for (const auto& setting : fixture.value().get_object()) {
        if (json::stringOf(setting.value()) != "fade") continue;
        json::Value& slots = found[fixture.key()];
        if (!slots.is_object()) slots = json::Object();
        slots.get_object()[setting.key()] = "fade";
      }
    }
  }
  return found;
}

struct Key {
  double time;
  double value;
  bool released;
};

bool sameLevel(const Key& a, const Key& b) {
  return a.value == b.value && a.released == b.released;
}

// A released sample only where the track shows a level; a steady level keeps its first and last key.
void addKey(std::vector<Key>& keys, double time, double value, bool released) {
  // A track that has shown nothing yet needs no released key, because each track is written with
  // startReleased set.
  if (released) {
    if (keys.empty() || keys.back().released) return;
    keys.push_back({time, value, true});
    return;
  }
  const std::size_t n = keys.size();
  // With 100 at 0 and 500 ms, another 100 at 900 replaces the key at 500. The pair 0 and 900
  // remains, so a later change starts from 900 and not from 0.
  if (n >= 2 && !keys[n - 1].released && !keys[n - 2].released && keys[n - 1].value == value &&
      keys[n - 2].value == value) {
    keys.pop_back();
  }
  keys.push_back({time, value, false});
}

struct Track {
  std::string fixture;
  std::size_t slot;
  std::vector<Key> keys;
};

// The look of a timeline at t as a cue: the keyed fixtures' levels, every other fixture released.
json::Value lookAt(const json::Value& show, const json::Value& scene, double t, bool before) {
  const show::TimelineLevels levels = show::timelineLevels(show, scene, t, before);
  json::Object values;
  json::Array released;
  for (const json::Value& fixture : json::listField(show, "fixtures")) {
    const auto id = json::stringField(fixture, "id");
    if (!id) continue;
    // A keyed fixture without a level goes into neither list. The search below keeps a repeated
    // fixture id from being released twice.
    if (levels.keyed.contains(*id)) {
      if (const json::Value* level = levels.values.if_contains(*id)) values[*id] = *level;
    } else if (std::find(released.begin(), released.end(), json::Value(*id)) == released.end()) {
      released.emplace_back(*id);
    }
  }
  return json::Object{{"values", std::move(values)}, {"released", std::move(released)}};
}

}  // namespace

json::Value sequenceToTimeline(const json::Value& show, const json::Value& scene) {
  const std::vector<CueEntry> cues = cuesOf(scene);
  double total = 0;
  for (const CueEntry& entry : cues) total += entry.duration;
  if (total > kMaxTimelineMs) {
    throw UserError("A timeline can be up to 24 hours. Shorten this cue sequence to convert it.");
  }

  // The moments a look can change: each cue's start, the millisecond before it and the end of its fade.
  std::set<double> times{0};
  std::vector<double> cueStarts;
  double start = 0;
  // Two cues of 2500 and 2700 ms with fades of 1200 and 1400 ms give the moments 0, 1200, 2499,
  // 2500 and 3900. The sample at 2499 pins the old look until just before the second cue starts.
  for (const CueEntry& entry : cues) {
    cueStarts.push_back(start);
    if (start > 0) times.insert(start - 1);
    times.insert(start);
    // A fade longer than its cue is cut off where the next cue starts, so no moment falls into a
    // later cue by mistake.
    times.insert(start + std::min(entry.duration, entry.fadeMs));
    start += entry.duration;
  }

  // Played once, on its own clock.
  const std::string sceneId(json::stringField(scene, "id").value_or(""));
  // Works on a copy: the mode is forced to "once" so the sequence cannot loop, and the id is
  // written back as a string so that fire below finds the scene even when it had none.
  json::Value played = scene;
  if (played.is_object()) {
    json::Value* sequence = played.get_object().if_contains("sequence");
    if (sequence && sequence->is_object()) sequence->get_object()["mode"] = "once";
    played.get_object()["id"] = sceneId;
  }
  json::Value playShow = show.is_object() ? show : json::Value(json::Object());
  playShow.get_object()["scenes"] = json::Array{played};
  // The engine reads this variable through both clock functions, so it must be declared before the
  // engine and outlive it.
  double clock = 0;
  EngineOptions options;
  options.now = [&clock] { return clock; };
  options.wallNow = [&clock] { return clock; };
  PlaybackEngine engine(playShow, options);
  engine.fire(sceneId);
  // Built from the engine's own document, so its fixtures and profiles match the levels the engine
  // returns.
  const ShowPlan plan(engine.showDocument());

  std::vector<Track> tracks;
  for (const double time : times) {
    // The clock is moved before the engine is asked. The set is sorted, so time only runs forward.
    clock = time;
    const LevelMap levels = engine.valuesAt(time);
    const json::Value snapshot = engine.snapshot();
    std::size_t index = 0;
    if (const json::Value& cue = snapshot.at("cue"); cue.is_object()) {
      // The snapshot numbers cues from 1. Without a current cue, the last cue that has started by
      // now is taken: with starts 0, 2500 and 5200, time 3900 gives index 1.
      index = static_cast<std::size_t>(json::toNumber(cue.at("number"))) - 1;
    } else {
      while (index + 1 < cueStarts.size() && cueStarts[index + 1] <= time) ++index;
    }
    std::set<std::string, std::less<>> released;
    for (const json::Value& id : json::listField(*cues[index].cue, "released")) {
      if (const auto text = json::stringOf(id)) released.emplace(*text);
    }
    // Every pass visits fixtures and channels in the same order, so a running counter is enough to
    // find a channel's track. The first pass creates the tracks; skipping fine slots in each pass
    // keeps the count aligned.
    std::size_t next = 0;
    for (const FixturePlan& fixture : plan.fixtures()) {
      const ProfilePlan& profile = *fixture.profile;
      const Levels& fixtureLevels = ShowPlan::levelsOf(fixture, levels);
      const bool isReleased = released.contains(fixture.id);
      for (std::size_t slot = 0; slot < profile.channels.size(); ++slot) {
        if (profile.channels[slot].fineSlot) continue;
        if (next == tracks.size()) tracks.push_back({fixture.id, slot, {}});
        addKey(tracks[next++].keys, time, static_cast<double>(profile.read(slot, fixtureLevels)), isReleased);
      }
    }
  }

  json::Array keyed;
  for (Track& track : tracks) {
    std::vector<Key>& keys = track.keys;
    // The closing key of a steady stretch adds nothing when no change follows, so keys of 100 at 0
    // and 900 shrink to the one at 0.
    if (keys.size() >= 2 && sameLevel(keys[keys.size() - 1], keys[keys.size() - 2])) keys.pop_back();
    // A fixture that stayed released throughout has no keys, and its track is left out.
    if (keys.empty()) continue;
    json::Array list;
    for (const Key& key : keys) {
      json::Object entry{{"time", key.time}, {"value", key.value}};
      if (key.released) entry["released"] = true;
      list.emplace_back(std::move(entry));
    }
    keyed.emplace_back(json::Object{{"fixture", track.fixture},
                                    {"slot", track.slot},
                                    {"startReleased", true},
                                    {"keys", std::move(list)}});
  }

  // An empty or zero-length sequence still gets a timeline of 1 ms.
  double duration = std::max(total, 1.0);
  json::Object timeline{{"duration", duration}, {"tracks", std::move(keyed)}};
  const json::Array* effects = json::arrayField(scene, "pixelEffects");
  const bool singleCue = cues.size() == 1;
  // With a single cue the scene's own effects move into the timeline, each running from 0 to the
  // end. The timeline grows to the longest default effect length, so the duration stored above has
  // to be written again.
  if (singleCue && effects && !effects->empty()) {
    for (const json::Value& effect : *effects)
      duration = std::max(duration, show::defaultEffectLength(effect));
    timeline["duration"] = duration;
    json::Array timed;
    for (const json::Value& effect : *effects) {
      json::Value copy = effect.is_object() ? effect : json::Value(json::Object());
      copy.get_object()["start"] = 0;
      copy.get_object()["end"] = duration;
      timed.push_back(std::move(copy));
    }
    timeline["pixelEffects"] = std::move(timed);
  }

  json::Value copy = scene.is_object() ? scene : json::Value(json::Object());
  json::Object& out = copy.get_object();
  out.erase("sequence");
  // Erased only when the effects had a chance to move into the timeline; with several cues they
  // stay on the scene.
  if (singleCue) out.erase("pixelEffects");
  json::Object transitions = fadeTransitions(cues);
  // The merged fades replace the scene's own settings, so an old entry must go even when no cue
  // has a fade.
  if (!transitions.empty()) {
    out["channelTransitions"] = std::move(transitions);
  } else {
    out.erase("channelTransitions");
  }
  out["timeline"] = std::move(timeline);
  return copy;
}

json::Value timelineToSequence(const json::Value& show, const json::Value& scene) {
  const json::Value* timelineValue = json::member(scene, "timeline");
  const json::Value none;
  const json::Value& timeline = timelineValue ? *timelineValue : none;
  const json::Array& trackList = json::listField(timeline, "tracks");
  if (trackList.empty()) {
    // Pixel effects alone cannot become cues, so that case gets its own advice.
    if (!json::listField(timeline, "pixelEffects").empty()) {
      throw UserError("Add a fixture keyframe to make a cue copy, or use a saved pixel preset in a new cue.");
    }
    throw UserError("Add a lighting keyframe before converting this timeline.");
  }
  const double length = numberOr0(json::member(timeline, "duration"));
  std::set<double> keyTimes;
  for (const json::Value& track : trackList) {
    for (const json::Value& key : json::listField(track, "keys")) {
      const json::Value* time = json::member(key, "time");
      // Time 0 is left out because the first cue already holds the look there. The set merges
      // equal times from different tracks.
      if (time && json::isNumber(*time) && json::toNumber(*time) > 0) keyTimes.insert(json::toNumber(*time));
    }
  }

  struct Cue {
    json::Value look;
    double fade;  // ms
    double hold;  // ms
  };
  std::vector<Cue> cues;
  json::Value current = lookAt(show, scene, 0, false);
  cues.push_back({current, 0, 0});
  double c = 0;
  for (const double y : keyTimes) {
    json::Value before = lookAt(show, scene, y, true);
    // Nothing changed since the last key time, so the cue on show is held longer instead of fading
    // to the same look.
    if (json::deepEqual(before, current)) {
      cues.back().hold += y - c;
    } else {
      // A change over 150000 ms becomes fades of 60000, 60000 and 30000 ms. The in-between looks
      // are read from the timeline, so the path is followed at each cut.
      while (y - c > kMaxFadeMs) {
        c += kMaxFadeMs;
        current = lookAt(show, scene, c, false);
        cues.push_back({current, kMaxFadeMs, 0});
      }
      cues.push_back({before, y - c, 0});
      current = before;
    }
    json::Value at = lookAt(show, scene, y, false);
    // The look jumps exactly at this key, which takes a cue of its own with no fade.
    if (!json::deepEqual(at, before)) {
      cues.push_back({at, 0, 0});
      current = std::move(at);
    }
    c = y;
  }
  // After the last key the look stands until the timeline ends. The max keeps a key beyond the
  // stated duration from shortening the hold.
  cues.back().hold += std::max(length - c, 0.0);

  // A hold never runs past an hour: the rest continues in further cues of the same look.
  std::vector<Cue> split;
  for (const Cue& cue : cues) {
    split.push_back({cue.look, cue.fade, std::min(cue.hold, kMaxHoldMs)});
    // A hold of 9000000 ms becomes 3600000, 3600000 and 1800000. The added cues have no fade, so
    // the look does not move.
    for (double rest = cue.hold - kMaxHoldMs; rest > 0; rest -= kMaxHoldMs) {
      split.push_back({cue.look, 0, std::min(rest, kMaxHoldMs)});
    }
  }
  // Counted after splitting, and the scene itself is the first cue, so at most 127 steps are
  // written.
  if (split.size() > kMaxConvertedCues) {
    throw UserError("This timeline needs more than " + std::to_string(kMaxConvertedCues) +
                    " cues. Remove some keyframes or shorten the timeline to convert it.");
  }

  // Each cue gets its own copy of the scene's transitions and pixels; an empty released list is
  // not written.
  const auto carried = [&](const json::Value& look, json::Object& cue) {
    cue["values"] = look.at("values");
    if (!look.at("released").as_array().empty()) cue["released"] = look.at("released");
    for (const std::string_view key : {"channelTransitions", "pixels"}) {
      if (const json::Value* value = json::member(scene, key)) cue[key] = *value;
    }
  };
  json::Value copy = scene.is_object() ? scene : json::Value(json::Object());
  json::Object& out = copy.get_object();
  out.erase("timeline");
  out.erase("pixelEffects");
  // Removed first because carried only writes the list when it has entries, and an old one would
  // otherwise survive.
  out.erase("released");
  carried(split.front().look, out);
  out["fade"] = 0;
  json::Array steps;
  for (std::size_t i = 1; i < split.size(); ++i) {
    json::Object step;
    carried(split[i].look, step);
    step["fade"] = split[i].fade / 1000;
    step["hold"] = split[i].hold / 1000;
    steps.emplace_back(std::move(step));
  }
  // The first look lives on the scene itself, so its hold goes into firstHold and the steps begin
  // with the second.
  out["sequence"] =
      json::Object{{"mode", "once"}, {"firstHold", split.front().hold / 1000}, {"steps", std::move(steps)}};
  return copy;
}

}  // namespace pellora::playback
