// The playback engine: what the rig is doing right now. It holds the active scene, every fixture's
// destination levels and the fades towards them, a running cue sequence, an audition of an unsaved
// cue, the pixel look with its effects and cross-fade, the master, blackout and the armed flag; it
// answers the playback actions and is sampled by the output transports 30 times a second.
//
// It keeps no thread and never sleeps. All fades and cue timing run on an injected monotonic clock in
// milliseconds, so a wall-clock correction during a service cannot freeze or skip a fade; wall-clock
// times appear only where they leave the engine (the snapshot's `lastCueAt` and `fadeUntil`). Cue
// sequences advance whenever the engine is sampled; an owner with an event loop can also give the
// engine a one-shot timer, which it arms for each cue change.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "playback/actions.hpp"
#include "playback/cue_look.hpp"
#include "playback/cue_run.hpp"
#include "playback/frames.hpp"
#include "playback/handoff_look.hpp"
#include "playback/show_plan.hpp"
#include "show/pixel_controllers.hpp"
#include "show/pixel_render.hpp"

namespace pellora::playback {

// Milliseconds. The engine clock must be monotonic; the wall clock counts from 1970.
using Clock = std::function<double()>;

double steadyMilliseconds();
double wallMilliseconds();

struct EngineOptions {
  Clock now = steadyMilliseconds;
  Clock wallNow = wallMilliseconds;
  // The scene the engine starts with (its levels and pixel look, without a fade or sequence).
  std::optional<std::string> activeId;
  // Run after every automatic cue change of a running sequence (not after actions).
  std::function<void()> onCueChange;
  // The owner's one-shot cue timer: called with the delay in ms until the next cue change of the
  // running sequence, or with nullopt to cancel it. When it fires, the owner calls runCueTimer().
  // Without a timer, cues advance whenever the engine is sampled or asked for its snapshot.
  std::function<void(std::optional<double> delay)> setCueTimer;
};

class PlaybackEngine {
 public:
  explicit PlaybackEngine(json::Value show, EngineOptions options = {});
  PlaybackEngine(const PlaybackEngine&) = delete;
  PlaybackEngine& operator=(const PlaybackEngine&) = delete;
  ~PlaybackEngine();

  // ---- Sampling (each advances the cue sequence to t first) ----------------------------------------

  double now() const { return options_.now(); }
  // Fixture ID -> level array of every fixture a cue, fade or audition sets; others play defaults.
  LevelMap valuesAt(std::optional<double> t = std::nullopt);
  // Controller ID -> 4 bytes per pixel.
  show::PixelLook pixelsAt(std::optional<double> t = std::nullopt);
  UniverseFrames frames(std::optional<double> t = std::nullopt);
  // The same written over `frames`, reusing its buffers: what the output transports call 30 times a
  // second.
  void frames(double t, UniverseFrames& frames);
  PixelFrames pixelFrames(std::optional<double> t = std::nullopt);
  // {values, strips} for the map view, at the current time.
  json::Value livePreviewSample();
  // How far the last cue's pixel cross-fade has run at t, 0 to 1.
  double fadeProgress(double t) const;

  // The state sent to clients.
  json::Value snapshot();

  // ---- Actions -------------------------------------------------------------------------------------

  // A playback action {"type": ..., ...}, read (actions.hpp) and applied. Throws UserError with
  // the action's sentence; nothing changes on failure.
  void control(const json::Value& action);
  // An action read already; "That scene was not found." is the one failure left.
  void apply(PlaybackAction action);
  void fire(std::string_view sceneId);
  void resetLook();

  struct CheckOptions {
    const json::Value* baseline = nullptr;  // nullptr: the engine's show
    bool cueBoundary = false;
  };
  // Whether replacing the show would touch the patch or output settings; throws UserError when
  // it would while output is armed (unless at a cue boundary).
  bool checkShow(const json::Value& show, const CheckOptions& options) const;
  bool checkShow(const json::Value& show) const { return checkShow(show, CheckOptions{}); }
  // The same over output signatures worked out already (outputSignature); a null baseline is the
  // engine's show.
  bool checkSignature(std::string_view signature, const std::string* baseline, bool cueBoundary) const;
  // Plays `show` from now on. A change that touches output freezes the current look onto the new
  // patch; any other change only swaps the document.
  void setShow(json::Value show, bool cueBoundary = false);
  void setShow(std::shared_ptr<const ShowPlan> next, bool cueBoundary = false);
  const std::shared_ptr<const ShowPlan>& plan() const { return plan_; }

  // ---- Cue sequence --------------------------------------------------------------------------------

  // Applies every cue change due by t; true when something changed.
  bool advanceCues(double t);
  // The owner's cue timer fired.
  void runCueTimer();
  // Ends a running cue sequence where it stands (the console shutting down).
  void endSequence() { stopSequence(); }
  // When the running sequence next changes cue, on the engine clock; nullopt without one.
  std::optional<double> nextCueAt() const;

  // ---- Looks prepared ahead (cue_look.hpp) ---------------------------------------------------------

  // The scene of that ID, to prepare before it is fired; nullopt when the show has none.
  std::optional<CueRef> sceneRef(std::string_view sceneId) const;
  // The cue the running sequence changes to next; nullopt without one.
  std::optional<CueRef> upcomingCue() const;
  // A prepared look, used when its cue is applied on the show it was painted on. Dropped when the
  // show changes; the latest few are kept.
  void offerCueLook(const CueRef& ref, std::shared_ptr<const CueLook> look);
  // An audition's effects rendered ahead, keyed by auditionEffectKey; used by the next audition with
  // those pixels and effects on the show it was painted on.
  struct OfferedAudition {
    std::shared_ptr<const ShowPlan> painted;
    std::string key;
    std::shared_ptr<const show::PixelRenderer> render;
  };
  void offerAuditionEffect(OfferedAudition offered);

  // ---- Fields --------------------------------------------------------------------------------------

  const json::Value& show() const { return plan_->show(); }
  // Changes identity whenever the engine's show is replaced.
  const std::shared_ptr<const json::Value>& showDocument() const { return plan_->document(); }
  const std::optional<std::string>& activeId() const { return activeId_; }
  int master() const { return master_; }
  bool blackout() const { return blackout_; }
  bool auditioning() const { return audition_ != nullptr; }
  // The running audition's token, or nullptr.
  const std::string* auditionId() const;
  bool armed() const { return armed_; }
  void setArmed(bool armed) { armed_ = armed; }
  std::int64_t sequence() const { return sequence_; }
  void setSequence(std::int64_t sequence) { sequence_ = sequence; }
  // Fixture ID -> destination levels of every fixture a cue has set.
  LevelMap target() const { return target_.toMap(*plan_); }
  // Counts the actions and cue changes that may have changed the look, so that an output frame built
  // before one of them can be built again before it goes out.
  std::uint64_t lookChanges() const { return lookChanges_; }
  const show::PixelLook& pixelTarget() const { return pixelTarget_; }

  // The look to carry across an update restart: the levels and pixels at this instant.
  HandoffLook handoffLook();
  // Assigns a carried look: the scene only when this show still has it; levels and pixels fitted to
  // this show's patch. Sequence, fades and audition end.
  void restoreLook(const HandoffLook& look);

 private:
  struct Fade;
  struct PixelFade;
  struct LookEffect;
  struct Audition;

  const FlatLevels& levelsAt(double t);
  // Into levelScratch_, which holds the target: each fade's channels at t, then the audition's.
  void fadeLevels(double t);
  void auditionLevels();
  void clearFades();
  const show::PixelLook& pixelLevelsAt(double t);
  void applyCue(const json::Value& cue, double t);
  void setPixelLook(const json::Value* cue, double t);
  void scheduleCue();
  void stopSequence();
  void clearAudition();
  void startAudition(AuditionAction action);
  double toWall(double t) const;

  EngineOptions options_;
  std::shared_ptr<const ShowPlan> plan_;

  std::optional<std::string> activeId_;
  // Levels are kept flat in the plan's fixture order (FlatLevels), so that sampling them 30 times a
  // second reads a few contiguous buffers and looks nothing up by ID.
  FlatLevels target_;
  std::vector<std::optional<Fade>> fades_;  // per fixture
  std::vector<std::size_t> fading_;         // the fixtures with a fade, in order
  std::vector<std::uint8_t> fadeFrom_;      // where each fade starts, laid out like FlatLevels::levels
  std::unique_ptr<PixelFade> fade_;
  show::PixelLook pixelTarget_;
  std::unique_ptr<LookEffect> pixelEffect_;
  std::vector<std::pair<CueRef, std::shared_ptr<const CueLook>>> offered_;
  std::optional<OfferedAudition> offeredAudition_;
  std::unique_ptr<CueRun> run_;
  bool timerArmed_ = false;
  int master_ = 100;
  bool blackout_ = false;
  bool armed_ = false;
  std::unique_ptr<Audition> audition_;
  std::optional<double> lastCueAt_;
  std::optional<double> lastCueAtWall_;
  std::int64_t sequence_ = 0;
  std::uint64_t lookChanges_ = 0;

  // Reused between samples so that 30 frames a second do not allocate afresh.
  FlatLevels levelScratch_;
  show::PixelLook renderScratch_;
  show::PixelLook blendScratch_;
};

}  // namespace pellora::playback
