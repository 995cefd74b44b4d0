// Scenes and the cues they share with sequence steps: levels per fixture, released fixtures, per-channel
// snap or fade choices, and the rule that turns a cue into one fixture's level array.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "show/fixture_levels.hpp"
#include "show/show_index.hpp"

namespace pellora::show {

struct SceneColor {
  std::string_view id;
  std::string_view label;
  std::string_view swatch;
};

std::span<const SceneColor> sceneColors();
bool isSceneColor(std::string_view color);
// The swatch of a colour id; an unknown id shows the first swatch.
std::string_view sceneSwatch(std::string_view color);

// The scene check (throws UserError with the first failure).
void validateScene(const json::Value& show, const json::Value& scene);
void validateScene(const ShowIndex& index, const json::Value& show, const json::Value& scene);

// The cue-part checks, also run on audition payloads.
void validateLevels(const json::Value& show, const json::Value& values);
void validateTransitions(const json::Value& show, const json::Value& transitions);
void validateReleased(const json::Value& show, const json::Value& released);
void validateLevels(const ShowIndex& index, const json::Value& values);
void validateTransitions(const ShowIndex& index, const json::Value& transitions);
void validateReleased(const ShowIndex& index, const json::Value& released);

// Every cue of the show, for an edit that changes them all: each scene, then each step of its sequence.
void forEachCue(json::Value& show, const std::function<void(json::Object& cue)>& visit);

// The text entries of a cue's `released` list (of an audition's too): the fixtures it leaves alone.
std::set<std::string, std::less<>> releasedIds(const json::Value& cue);

// (fade + hold) x 1000 milliseconds, halves rounded up.
std::int64_t cueDuration(const json::Value& cue, double hold);

// "Scene " + the first number from (scene count + 1) upward that no scene's name uses.
std::string newSceneName(const json::Value& show);

}  // namespace pellora::show
