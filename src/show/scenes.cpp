/*
 * Checks scenes and the cues inside them against an index of the show, and supplies helpers that
 * walk cues, time them and name new scenes. A scene is its own first cue and the steps of its
 * optional sequence are the rest, so validateCue, checkHold and forEachCue treat both alike.
 * validateScene settles the scene's fields and the sequence header first, then checks the cues in
 * order while adding up their durations, and finishes with the loop minimum and the timeline.
 */
#include "show/scenes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "show/pixel_controllers.hpp"
#include "show/pixel_effects.hpp"
#include "show/profiles.hpp"
#include "show/timelines.hpp"
#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

constexpr std::array<SceneColor, 6> kSceneColors = {{
    {"violet", "Violet", "#A991FF"},
    {"blue", "Blue", "#77ACFF"},
    {"amber", "Amber", "#F4BD77"},
    {"rose", "Rose", "#F090BD"},
    {"teal", "Teal", "#66DAC5"},
    {"ice", "Ice", "#B1D5F5"},
}};

// The scene's own cue comes on top of these steps, which gives the 128 cues named in the error
// message.
constexpr std::size_t kMaxSteps = 127;
constexpr double kMaxHold = 3600;
constexpr std::int64_t kMinLoopMs = 100;

constexpr const char* kBadTransition = "Choose Snap or Fade for a channel with an editable transition.";

// The cue's optional member, or an empty object/array standing in for "absent".
const json::Value& orEmpty(const json::Value& cue, std::string_view key, const json::Value& empty) {
  const json::Value* value = json::member(cue, key);
  return value ? *value : empty;
}

const json::Value kEmptyObject = json::Object();
const json::Value kEmptyArray = json::Array();

// fade and values are required; the other four parts may be absent. Testing fade first also
// refuses a cue that is not an object, which the member reads after it rely on.
void validateCue(const ShowIndex& index, const json::Value& show, const json::Value& cue) {
  const json::Value* fade = cue.is_object() ? json::member(cue, "fade") : nullptr;
  if (!fade || !json::isFinite(*fade) || json::toNumber(*fade) < 0 || json::toNumber(*fade) > 60) {
    fail("Cue fade must be 0–60 seconds.");
  }
  const json::Value* values = json::member(cue, "values");
  validateLevels(index, values ? *values : kEmptyArray);  // absent is not an object: refused
  validateTransitions(index, orEmpty(cue, "channelTransitions", kEmptyObject));
  validateReleased(index, orEmpty(cue, "released", kEmptyArray));
  validatePixelLevels(show, orEmpty(cue, "pixels", kEmptyObject));
  validateEffects(orEmpty(cue, "pixelEffects", kEmptyArray));
}

// The hold of one cue of a sequence; returns its duration in milliseconds.
std::int64_t checkHold(const json::Value& cue, const json::Value* hold) {
  if (!hold || !json::isFinite(*hold) || json::toNumber(*hold) < 0 || json::toNumber(*hold) > kMaxHold) {
    fail("Cue hold must be 0–3600 seconds.");
  }
  return cueDuration(cue, json::toNumber(*hold));
}

}  // namespace

std::span<const SceneColor> sceneColors() {
  return kSceneColors;
}

bool isSceneColor(std::string_view color) {
  return std::any_of(kSceneColors.begin(), kSceneColors.end(),
                     [&](const SceneColor& c) { return c.id == color; });
}

std::string_view sceneSwatch(std::string_view color) {
  for (const SceneColor& entry : kSceneColors) {
    if (entry.id == color) return entry.swatch;
  }
  return kSceneColors[0].swatch;
}

// Fixtures missing from values are not reported, but one that is listed needs exactly one level
// per channel.
void validateLevels(const ShowIndex& index, const json::Value& values) {
  if (!values.is_object()) fail("Scene levels must be an object.");
  const json::Object& entries = values.get_object();
  for (const std::string_view id : json::jsKeys(entries)) {
    const auto fixture = index.fixtures.find(id);
    if (fixture == index.fixtures.end()) fail("A scene references an unpatched fixture.");
    // With no profile the channel count is 0, so the list must be empty and the relay loop never
    // touches the null pointer.
    const ProfileFacts* profile = fixture->second.profile;
    const std::size_t channels = profile ? profile->channelCount : 0;
    const json::Value& levels = *json::member(values, id);
    const auto badLevels = [&] { fail("Invalid levels for " + std::string(fixture->second.name) + "."); };
    if (!levels.is_array() || levels.get_array().size() != channels) badLevels();
    const json::Array& list = levels.get_array();
    for (const json::Value& level : list) {
      if (!json::isWholeIn(level, 0, 255)) badLevels();
    }
    for (std::size_t k = 0; k < channels; ++k) {
      if (profile->relay[k] && !isOnOffLevel(list[k])) fail("Use 0 (Off) or 255 (On) for relay levels.");
    }
  }
}

void validateTransitions(const ShowIndex& index, const json::Value& transitions) {
  if (!transitions.is_object()) fail("Invalid scene channel transitions.");
  for (const std::string_view id : json::jsKeys(transitions.get_object())) {
    const auto fixture = index.fixtures.find(id);
    const json::Value& settings = *json::member(transitions, id);
    if (fixture == index.fixtures.end() || !settings.is_object()) {
      fail("A scene channel transition needs a patched fixture.");
    }
    const ProfileFacts* profile = fixture->second.profile;
    const std::size_t channels = profile ? profile->channelCount : 0;
    for (const auto& setting : settings.get_object()) {
      std::uint64_t slot = 0;
      // The order of the tests matters: zero channels must stop first, as channels - 1 would wrap
      // and profile may be null, and parseCanonicalIndex sets slot before the two lookups use it.
      // With 4 channels the highest slot is 3.
      if (channels == 0 || !parseCanonicalIndex(setting.key(), channels - 1, slot) || profile->fine[slot] ||
          !profile->editable[slot]) {
        fail(kBadTransition);
      }
      const auto value = json::stringOf(setting.value());
      if (!value || (*value != "snap" && *value != "fade")) fail(kBadTransition);
    }
  }
}

void validateReleased(const ShowIndex& index, const json::Value& released) {
  constexpr const char* kBadReleased = "Invalid released fixture list.";
  if (!isList(released, 512)) fail(kBadReleased);
  std::unordered_set<std::string_view> seen;
  for (const json::Value& entry : released.get_array()) {
    const auto id = json::stringOf(entry);
    // A repeated id fails because insert reports that it was already there.
    if (!id || !index.fixtures.contains(*id) || !seen.insert(*id).second) fail(kBadReleased);
  }
}

// This and the next two overloads call indexShow each time; a caller with many parts to check can
// index once and use the other forms.
void validateLevels(const json::Value& show, const json::Value& values) {
  validateLevels(indexShow(show), values);
}

void validateTransitions(const json::Value& show, const json::Value& transitions) {
  validateTransitions(indexShow(show), transitions);
}

void validateReleased(const json::Value& show, const json::Value& released) {
  validateReleased(indexShow(show), released);
}

// Skips entries of the wrong kind instead of failing. visit may change the cue's members but must
// not resize the scenes or steps arrays, which are being iterated.
void forEachCue(json::Value& show, const std::function<void(json::Object& cue)>& visit) {
  // The member of `object` when it has one of that kind, else nullptr.
  const auto memberOf = [](json::Object& object, std::string_view key) -> json::Value* {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->value();
  };
  json::Value* scenes = show.is_object() ? memberOf(show.get_object(), "scenes") : nullptr;
  if (!scenes || !scenes->is_array()) return;
  for (json::Value& scene : scenes->get_array()) {
    if (!scene.is_object()) continue;
    visit(scene.get_object());
    // Looked up after the visit, so if visit replaced or removed the sequence, the walk follows
    // the new state.
    json::Value* sequence = memberOf(scene.get_object(), "sequence");
    json::Value* steps =
        sequence && sequence->is_object() ? memberOf(sequence->get_object(), "steps") : nullptr;
    if (!steps || !steps->is_array()) continue;
    for (json::Value& step : steps->get_array()) {
      if (step.is_object()) visit(step.get_object());
    }
  }
}

std::set<std::string, std::less<>> releasedIds(const json::Value& cue) {
  std::set<std::string, std::less<>> ids;
  // Entries that are not text are skipped and repeats collapse. The ids are copied, so the set may
  // outlive the cue.
  for (const json::Value& id : listField(cue, "released")) {
    if (const auto text = json::stringOf(id)) ids.emplace(*text);
  }
  return ids;
}

// A missing or non-finite fade counts as 0, but hold is taken as given and must be finite. Fade
// 0.5 and hold 0.0625 make 562.5, which becomes 563.
std::int64_t cueDuration(const json::Value& cue, double hold) {
  const json::Value* fade = cue.is_object() ? json::member(cue, "fade") : nullptr;
  const double seconds = (fade && json::isFinite(*fade) ? json::toNumber(*fade) : 0) + hold;
  return static_cast<std::int64_t>(json::roundHalfUp(seconds * 1000));
}

void validateScene(const ShowIndex& index, const json::Value& show, const json::Value& scene) {
  // What the Live screen shows.
  const json::Value* id = scene.is_object() ? json::member(scene, "id") : nullptr;
  const auto color = scene.is_object() ? stringField(scene, "color") : std::nullopt;
  if (!id || !isKey(*id) || !isTextField(scene, "name") || !color || !isSceneColor(*color)) {
    fail("Invalid scene name or color.");
  }

  // The sequence header comes before any cue is examined.
  const json::Value* sequence = json::member(scene, "sequence");
  const json::Array* steps = nullptr;
  if (sequence) {
    const auto mode = sequence->is_object() ? stringField(*sequence, "mode") : std::nullopt;
    const json::Value* stepList = sequence->is_object() ? json::member(*sequence, "steps") : nullptr;
    if (!mode || (*mode != "loop" && *mode != "once") || !stepList || !isList(*stepList, kMaxSteps)) {
      fail("Choose Loop or Play once, with up to 128 cues.");
    }
    steps = &stepList->get_array();
  }

  // The scene's own cue, then each step; holds only count inside a sequence.
  std::int64_t cycle = 0;
  validateCue(index, show, scene);
  // The first cue's hold sits on the sequence, while a step carries its own. Even 128 cues of 3660
  // seconds add up to just 468,480,000 milliseconds, far within 64 bits.
  if (sequence) cycle += checkHold(scene, json::member(*sequence, "firstHold"));
  if (steps) {
    for (const json::Value& step : *steps) {
      validateCue(index, show, step);
      cycle += checkHold(step, json::member(step, "hold"));
    }
  }

  // A loop must take time, or it would spin; then the timeline.
  if (sequence && stringField(*sequence, "mode") == "loop" && cycle < kMinLoopMs) {
    fail("Give the loop at least 0.1 seconds of fade or hold time.");
  }
  if (const json::Value* timeline = json::member(scene, "timeline")) validateTimeline(index, *timeline);
}

void validateScene(const json::Value& show, const json::Value& scene) {
  validateScene(indexShow(show), show, scene);
}

std::string newSceneName(const json::Value& show) {
  std::unordered_set<std::string_view> names;
  std::size_t count = 0;
  if (const json::Array* scenes = show.is_object() ? arrayField(show, "scenes") : nullptr) {
    count = scenes->size();
    for (const json::Value& scene : *scenes) {
      if (scene.is_object()) {
        if (const auto name = stringField(scene, "name")) names.insert(*name);
      }
    }
  }
  // Ends after at most count + 1 tries, as count scenes cannot use that many names. With 3 scenes,
  // one of them called Scene 4, the result is Scene 5.
  for (std::size_t number = count + 1;; ++number) {
    std::string name = "Scene " + std::to_string(number);
    if (!names.contains(name)) return name;
  }
}

}  // namespace pellora::show
