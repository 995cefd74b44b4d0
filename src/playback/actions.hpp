// The playback actions that reach the engine: "fire", "master", "blackout", "audition",
// "audition-update" and "release". Each is read once from its JSON into a typed value, with every
// check of its fields in the order users meet their sentences; the engine then applies the value and
// decides only what depends on what is playing (whether the scene is still there, whether a token is
// the running audition's).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "playback/show_plan.hpp"
#include "show/pixel_controllers.hpp"

namespace pellora::playback {

struct FireAction {
  std::string sceneId;
};

struct MasterAction {
  int value = 100;  // 0 to 100
};

struct BlackoutAction {
  bool value = false;
};

// An "audition" (or an "audition-update" of the running audition) with its fields checked.
struct AuditionAction {
  std::string token;
  bool update = false;
  // Fixture ID -> levels, for every fixture of the show that `values` names.
  LevelMap levels;
  // Only these channels of these fixtures, when set; other fixtures keep playing.
  std::optional<std::map<std::string, std::vector<std::size_t>, std::less<>>> channels;
  std::set<std::string, std::less<>> released;
  // The pixel look when pixel levels apply and there are no effects; nullopt leaves pixels alone
  // (or to the effects).
  std::optional<show::PixelLook> pixels;
  // With effects: their pixel levels and effects, what tells them from another audition's
  // (auditionEffectKey) and the fixed playhead (nullopt follows the clock).
  json::Value pixelLevels;
  json::Value effects;
  std::string effectKey;
  std::optional<double> playhead;
  bool hasEffects() const { return !effectKey.empty(); }
};

// An "audition-update" whose token is not the running audition's: it changes nothing.
struct StaleAuditionUpdate {};

struct ReleaseAction {
  // Without a token any audition ends; with one, only the audition of that token (a token that is no
  // text names none).
  bool anyAudition = true;
  std::optional<std::string> token;
};

using PlaybackAction = std::variant<FireAction, MasterAction, BlackoutAction, AuditionAction,
                                    StaleAuditionUpdate, ReleaseAction>;

// Which action a request names, read from its "type" alone; the console decides by it who may send
// the request before any field is checked.
enum class ActionKind { Fire, Master, Blackout, Audition, AuditionUpdate, Release, Unknown };
ActionKind actionKind(const json::Value& action);
// Fire, master and blackout: the actions of the Live screen, which every signed-in user may send.
bool isLiveAction(ActionKind kind);

// What tells one audition's pixel effects from another's: its pixels and effects as JSON text.
std::string auditionEffectKey(const json::Value& pixelLevels, const json::Value& effects);

// Reads an action against the show being played and the token of the running audition (nullptr
// when none runs). Throws UserError with the first broken rule's sentence.
PlaybackAction parseAction(const json::Value& action, const ShowPlan& plan,
                           const std::string* runningAudition);

// The audition's token, levels, channels, pixel playhead, effects, pixels and released fixtures, in
// that order; an update of another audition than the running one stops after its token.
PlaybackAction parseAudition(const json::Value& action, bool update, const ShowPlan& plan,
                             const std::string* runningAudition);

// An action's refusal: HTTP 400 with the sentence.
[[noreturn]] void refuseAction(const std::string& sentence);

}  // namespace pellora::playback
