/*
 * Plays scenes, cue sequences and auditions, and gives the levels and pixels of the rig at a
 * moment t. The look is held as a target plus fades towards it, so nothing runs between samples:
 * each sample first applies the cues that are due, then works out how far the fades have come. An
 * audition lies over this result and never changes the target. Master and blackout are applied
 * only when frames are built. Samples are written to shared scratch buffers, so even reading
 * changes the engine's state.
 */
#include "playback/playback_engine.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "common/errors.hpp"
#include "playback/byte_blend.hpp"
#include "playback/carried_look.hpp"
#include "playback/rounding.hpp"
#include "show/pixel_effects.hpp"
#include "show/profiles.hpp"
#include "show/scenes.hpp"
#include "show/value_rules.hpp"

namespace pellora::playback {

namespace {

// A static value, so the reference stays valid for callers that need an object where a cue has no
// values.
const json::Value& emptyObject() {
  static const json::Value value = json::Object();
  return value;
}

}  // namespace

double steadyMilliseconds() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double wallMilliseconds() {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
}

// ---- Engine state records ----------------------------------------------------------------------

// A fixture's fade from its levels in fadeFrom_ towards its target. A show change that keeps the
// patch and profiles keeps every fixture's place, so fades carry over; any other ends them.
struct PlaybackEngine::Fade {
  double starts = 0;
  double ends = 0;
  std::vector<Transition> transitions;  // empty when the cue set none for the fixture
};

// One fade covers the pixels of all controllers, while fixtures each have their own. It keeps a
// full copy of the pixels it starts from, because the look they came from is replaced when the cue
// is applied.
struct PlaybackEngine::PixelFade {
  show::PixelLook fromPixels;
  double starts = 0;
  double ends = 0;
  double endsWall = 0;
};

// Sharing the look keeps its renderer alive while it plays, even after the offer it came from has
// been dropped.
struct PlaybackEngine::LookEffect {
  std::shared_ptr<const CueLook> look;  // with effects
  double start = 0;
};

struct PlaybackEngine::Audition {
  struct Effect {
    std::string key;
    double start = 0;
    std::shared_ptr<const show::PixelRenderer> render;
    std::optional<double> time;  // a fixed playhead; nullopt follows the clock
  };
  std::string id;
  LevelMap levels;
  // Without a value the audition covers every fixture not released, in whole; with one it covers
  // only the fixtures and channel indexes listed.
  std::optional<std::map<std::string, std::vector<std::size_t>, std::less<>>> channels;
  std::set<std::string, std::less<>> released;
  std::optional<show::PixelLook> pixels;
  std::optional<Effect> effect;
};

// ---- Construction ------------------------------------------------------------------------------

PlaybackEngine::PlaybackEngine(json::Value show, EngineOptions options) : options_(std::move(options)) {
  if (!options_.now) options_.now = steadyMilliseconds;
  if (!options_.wallNow) options_.wallNow = wallMilliseconds;
  plan_ = std::make_shared<const ShowPlan>(std::make_shared<const json::Value>(std::move(show)));
  target_.reset(*plan_);
  clearFades();
  const json::Value* scene = options_.activeId ? plan_->findScene(*options_.activeId) : nullptr;
  // The starting scene is put in place at once, without a fade and without starting its sequence.
  // Fixtures it releases or has no values for keep the levels set by the reset above.
  if (scene) {
    activeId_ = options_.activeId;
    const json::Value* values = json::member(*scene, "values");
    const auto released = show::releasedIds(*scene);
    for (std::size_t f = 0; f < plan_->fixtures().size(); ++f) {
      const FixturePlan& fixture = plan_->fixtures()[f];
      if (released.contains(fixture.id) || !values || !json::member(*values, fixture.id)) continue;
      target_.put(f, fixture, show::fixtureLevels(plan_->show(), *fixture.fixture, *values));
    }
  }
  setPixelLook(scene, now());
}

PlaybackEngine::~PlaybackEngine() {
  // A timer left armed could call into an engine that no longer exists.
  if (timerArmed_ && options_.setCueTimer) options_.setCueTimer(std::nullopt);
}

double PlaybackEngine::toWall(double t) const {
  // The distance from now is carried over to the wall clock: with the engine clock at 500 and the
  // wall clock at 1000000, t = 400 becomes 999900. A cue applied late is so stamped with the time
  // it was due.
  return json::roundHalfUp(options_.wallNow() + (t - options_.now()));
}

// ---- Levels ------------------------------------------------------------------------------------

void PlaybackEngine::clearFades() {
  // All three are sized from plan_, so a new plan must be in place before this is called.
  fades_.assign(plan_->fixtures().size(), std::nullopt);
  fading_.clear();
  fadeFrom_.assign(plan_->levelCount(), 0);
}

// The result refers to target_ or levelScratch_ and holds only until the next sample or change, so
// callers that keep it must copy it. Finished fades are dropped for good: a later call with an
// earlier t sees the target, not the fade.
const FlatLevels& PlaybackEngine::levelsAt(double t) {
  // A fixture whose fade has run its course sits at its target.
  std::erase_if(fading_, [&](std::size_t f) {
    if (t < fades_[f]->ends) return false;
    fades_[f].reset();
    return true;
  });
  if (fading_.empty() && !audition_) return target_;
  // Every fade goes from fadeFrom_ to the target, so the target is copied in whole and each fading
  // channel moved back along its way.
  levelScratch_.levels.assign(target_.levels.begin(), target_.levels.end());
  levelScratch_.set.assign(target_.set.begin(), target_.set.end());
  fadeLevels(t);
  if (audition_) auditionLevels();
  return levelScratch_;
}

// Expects levelScratch_ to hold a copy of the target already, so a channel skipped here stands at
// its end value.
void PlaybackEngine::fadeLevels(double t) {
  for (const std::size_t f : fading_) {
    const Fade& fade = *fades_[f];
    const FixturePlan& fixture = plan_->fixtures()[f];
    // A fade is only made with a length above zero and levelsAt has removed the finished ones, so
    // the division is sound and progress stays below 1. From 0 to 200 between 1000 and 3000, t =
    // 1500 gives 0.25 and level 50. A t before the start counts as 0.
    const double progress = std::max(0.0, (t - fade.starts) / (fade.ends - fade.starts));
    const ProfilePlan& profile = *fixture.profile;
    const std::span<const std::uint8_t> start(fadeFrom_.data() + fixture.levelOffset, fixture.channelCount());
    const std::span<const std::uint8_t> end = target_.of(fixture);
    const std::span<std::uint8_t> out = levelScratch_.of(fixture);
    if (profile.plainFade && fade.transitions.empty()) {
      // The loop below with nothing to decide per channel.
      for (std::size_t i = 0; i < out.size(); ++i) {
        const double from = start[i];
        const double to = end[i];
        out[i] = static_cast<std::uint8_t>(roundLevel(from + (to - from) * progress));
      }
      continue;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
      const ChannelPlan& channel = profile.channels[i];
      if (channel.fineSlot) continue;  // moves with its coarse channel
      // The list may be shorter than the channels, or empty; a channel without an entry has no
      // transition of its own.
      const Transition setting = i < fade.transitions.size() ? fade.transitions[i] : Transition::None;
      if (channel.singleByte) {
        // Most channels of a desk: the general path below with every lookup known in advance.
        if (channel.definitions.front().snaps[static_cast<int>(setting)]) continue;
        const double from = start[i];
        const double to = end[i];
        out[i] = static_cast<std::uint8_t>(roundLevel(from + (to - from) * progress));
        continue;
      }
      const DefinitionFacts& atEnd = profile.active(i, end);
      // A snapping channel, or one whose switch changes variant on the way, is at its end value from
      // the first moment.
      if (atEnd.snaps[static_cast<int>(setting)] || &profile.active(i, start) != &atEnd) continue;
      // Coarse and fine bytes fade as one number. Halfway from 255 to 256 this gives 256; fading
      // each byte alone would give coarse 1 and fine 128, which is 384, a visible jump.
      const double from = static_cast<double>(profile.read(i, start));
      const double to = static_cast<double>(profile.read(i, end));
      profile.write(i, static_cast<std::uint64_t>(roundLevel(from + (to - from) * progress)), out);
    }
  }
}

// Must run after fadeLevels, as it writes over the faded levels. Fixtures that are released or not
// listed go on showing the look beneath, fades included.
void PlaybackEngine::auditionLevels() {
  for (std::size_t f = 0; f < plan_->fixtures().size(); ++f) {
    const FixturePlan& fixture = plan_->fixtures()[f];
    if (audition_->released.contains(fixture.id)) continue;
    const std::vector<std::size_t>* listed = nullptr;
    if (audition_->channels) {
      const auto found = audition_->channels->find(fixture.id);
      if (found == audition_->channels->end()) continue;
      listed = &found->second;
    }
    const Levels& auditioned = ShowPlan::levelsOf(fixture, audition_->levels);
    if (!listed) {
      levelScratch_.put(f, fixture, auditioned);
      continue;
    }
    // Only the listed channels, over what the fixture shows now (its defaults when nothing set it).
    const std::span<std::uint8_t> current = levelScratch_.of(fixture);
    for (const std::size_t index : *listed) {
      // An index beyond either set of levels is ignored, so a list that does not fit the profile
      // cannot write into the next fixture's levels.
      if (index < current.size() && index < auditioned.size()) current[index] = auditioned[index];
    }
    // The flag was copied from the target, where this fixture may be unset, so it has to be raised
    // here.
    levelScratch_.set[f] = 1;
  }
}

LevelMap PlaybackEngine::valuesAt(std::optional<double> t) {
  // The time is read once, so the cues are advanced to the same moment the levels are taken at.
  const double at = t.value_or(now());
  advanceCues(at);
  return levelsAt(at).toMap(*plan_);
}

// ---- Pixels ------------------------------------------------------------------------------------

double PlaybackEngine::fadeProgress(double t) const {
  // No fade and a finished fade both count as complete. A finished fade_ is not cleared here; it
  // stays until the next cue, reset or change of patch replaces or drops it.
  if (!fade_ || t >= fade_->ends) return 1;
  return std::max(0.0, (t - fade_->starts) / (fade_->ends - fade_->starts));
}

// The first source that applies wins: the audition's effect, the audition's still pixels, then the
// cue's look, blended with the previous one while a fade runs. The result may refer to a scratch
// buffer that the next call overwrites.
const show::PixelLook& PlaybackEngine::pixelLevelsAt(double t) {
  if (audition_ && audition_->effect) {
    const Audition::Effect& effect = *audition_->effect;
    // A fixed playhead renders the same frame whatever t is; otherwise the effect runs from the
    // moment it was started.
    effect.render->renderInto(effect.time ? *effect.time : std::max(0.0, t - effect.start), renderScratch_);
    return renderScratch_;
  }
  if (audition_ && audition_->pixels) return *audition_->pixels;
  const show::PixelLook* look = &pixelTarget_;
  if (pixelEffect_) {
    // A timeline's effects hold their last frame after the timeline ends.
    const CueLook& playing = *pixelEffect_->look;
    // For a timeline of 4000, a sample 6000 after the start renders 4000. Effects without a
    // timeline have an infinite duration and run on.
    playing.effects->renderInto(std::clamp(t - pixelEffect_->start, 0.0, playing.duration), renderScratch_);
    look = &renderScratch_;
  }
  const double progress = fadeProgress(t);
  if (progress >= 1) return *look;
  // Buffers are kept between samples to save allocations, so controllers the look no longer has
  // must be taken out or their old bytes would be returned with it.
  for (auto stale = blendScratch_.begin(); stale != blendScratch_.end();) {
    stale = look->contains(stale->first) ? std::next(stale) : blendScratch_.erase(stale);
  }
  ByteBlend blend(progress);
  for (const auto& [id, bytes] : *look) {
    std::vector<std::uint8_t>& out = blendScratch_[id];
    out.resize(bytes.size());
    const auto from = fade_->fromPixels.find(id);
    const std::size_t common =
        from != fade_->fromPixels.end() ? std::min(from->second.size(), bytes.size()) : std::size_t{0};
    for (std::size_t i = 0; i < common; ++i) out[i] = blend(from->second[i], bytes[i]);
    // Pixels the previous look did not have fade in from off.
    for (std::size_t i = common; i < bytes.size(); ++i) out[i] = blend(0, bytes[i]);
  }
  return blendScratch_;
}

show::PixelLook PlaybackEngine::pixelsAt(std::optional<double> t) {
  const double at = t.value_or(now());
  advanceCues(at);
  return pixelLevelsAt(at);
}

void PlaybackEngine::setPixelLook(const json::Value* cue, double t) {
  // Only the look is replaced here, not fade_, so a caller that wants a cross-fade must sample the
  // old pixels first.
  pixelEffect_.reset();
  if (!cue) {
    pixelTarget_ = show::paintPixelLook(show::pixelControllersOf(plan_->show()), emptyObject());
    return;
  }
  std::shared_ptr<const CueLook> look;
  // An offer fits only when it is for this very cue and was painted on the current plan. Both are
  // compared by address, so an equal cue in another document does not match. Without a fitting
  // offer the look is prepared here and the caller waits for it.
  const auto offered = std::find_if(offered_.begin(), offered_.end(), [&](const auto& entry) {
    return entry.first.cue == cue && entry.first.painted == plan_;
  });
  if (offered != offered_.end()) {
    look = offered->second;
  } else {
    look = std::make_shared<const CueLook>(prepareCueLook(plan_->show(), *cue));
  }
  // Has to come before the look is moved into the effect below.
  pixelTarget_ = look->target;
  if (look->effects) pixelEffect_ = std::make_unique<LookEffect>(LookEffect{std::move(look), t});
}

std::optional<CueRef> PlaybackEngine::sceneRef(std::string_view sceneId) const {
  const json::Value* scene = plan_->findScene(sceneId);
  if (!scene) return std::nullopt;
  return CueRef{plan_, plan_, scene};
}

std::optional<CueRef> PlaybackEngine::upcomingCue() const {
  // The cue belongs to the run's plan, which may be older than the current one it is painted on.
  // The index wraps round: after the last of 3 cues, (2 + 1) % 3 gives 0, the scene itself.
  if (!run_ || !run_->nextAt || run_->cues.empty()) return std::nullopt;
  return CueRef{plan_, run_->plan, run_->cues[(run_->index + 1) % run_->cues.size()]};
}

void PlaybackEngine::offerAuditionEffect(OfferedAudition offered) {
  // An effect prepared for another plan is dropped, since its pixels may not match the controllers
  // of this one.
  if (offered.painted == plan_) offeredAudition_ = std::move(offered);
}

void PlaybackEngine::offerCueLook(const CueRef& ref, std::shared_ptr<const CueLook> look) {
  if (ref.painted != plan_ || !look) return;
  // A new offer for the same cue replaces the old one and goes to the end, so the front is the
  // oldest. With A and B held, offering A again gives B, A, and offering C then drops B.
  std::erase_if(offered_, [&](const auto& entry) { return entry.first.cue == ref.cue; });
  offered_.emplace_back(ref, std::move(look));
  constexpr std::size_t kKept = 2;  // the scene being fired and the sequence's next cue
  if (offered_.size() > kKept) offered_.erase(offered_.begin());
}

UniverseFrames PlaybackEngine::frames(std::optional<double> t) {
  UniverseFrames out;
  frames(t.value_or(now()), out);
  return out;
}

void PlaybackEngine::frames(double t, UniverseFrames& out) {
  // Advancing can change target_ and the fades, so it must come before the levels are sampled.
  advanceCues(t);
  buildUniverseFrames(*plan_, levelsAt(t), master_, blackout_, out);
}

PixelFrames PlaybackEngine::pixelFrames(std::optional<double> t) {
  const double at = t.value_or(now());
  advanceCues(at);
  return buildPixelFrames(*plan_, pixelLevelsAt(at), master_, blackout_);
}

json::Value PlaybackEngine::livePreviewSample() {
  // Fixtures and strips are sampled at one and the same time, so the preview does not mix two
  // moments of a fade.
  const double t = now();
  const UniverseFrames universes = frames(t);
  if (!hasPatchedStrip(plan_->show())) return previewSample(*plan_, universes, nullptr);
  const PixelFrames pixels = pixelFrames(t);
  return previewSample(*plan_, universes, &pixels);
}

// ---- Cues --------------------------------------------------------------------------------------

void PlaybackEngine::applyCue(const json::Value& cue, double t) {
  const json::Value& show = plan_->show();
  // What the rig shows right now, fades in progress and any audition included: every fade starts
  // from there.
  const std::vector<std::uint8_t> output = levelsAt(t).levels;
  // In seconds, while the engine's clock runs in milliseconds: a fade of 2 applied at 1000 ends at
  // 3000.
  const double fade = json::numberField(cue, "fade").value_or(0);
  const json::Value* values = json::member(cue, "values");
  const json::Value* transitions = json::member(cue, "channelTransitions");
  const auto released = show::releasedIds(cue);
  for (std::size_t f = 0; f < plan_->fixtures().size(); ++f) {
    const FixturePlan& fixture = plan_->fixtures()[f];
    if (released.contains(fixture.id)) continue;  // keeps its target and any fade in progress
    target_.put(f, fixture, show::fixtureLevels(show, *fixture.fixture, values ? *values : emptyObject()));
    if (fade > 0) {
      // Only this fixture's part of fadeFrom_ is overwritten. A released fixture may still be
      // fading from its own part, which must stay as it was.
      const auto from = output.begin() + static_cast<std::ptrdiff_t>(fixture.levelOffset);
      std::copy_n(from, fixture.channelCount(),
                  fadeFrom_.begin() + static_cast<std::ptrdiff_t>(fixture.levelOffset));
      fades_[f] = Fade{t, t + fade * 1000,
                       transitionsOf(transitions ? json::member(*transitions, fixture.id) : nullptr,
                                     fixture.channelCount())};
    } else {
      fades_[f].reset();
    }
  }
  // Rebuilt from fades_ so that released fixtures still on their way stay listed beside the new
  // ones.
  fading_.clear();
  for (std::size_t f = 0; f < fades_.size(); ++f) {
    if (fades_[f]) fading_.push_back(f);
  }

  if (fade > 0) {
    auto crossFade = std::make_unique<PixelFade>();
    crossFade->fromPixels = pixelLevelsAt(t);  // before the look changes, audition included
    crossFade->starts = t;
    crossFade->ends = t + fade * 1000;
    crossFade->endsWall = options_.wallNow() + (t - options_.now()) + fade * 1000;  // exact, not rounded
    fade_ = std::move(crossFade);
  } else {
    fade_.reset();
  }

  // The audition may go only now, because both samples above had to include it; otherwise the fade
  // would start with a jump.
  clearAudition();
  setPixelLook(&cue, t);
  lastCueAt_ = t;
  lastCueAtWall_ = toWall(t);
  ++sequence_;
}

void PlaybackEngine::fire(std::string_view sceneId) {
  ++lookChanges_;
  // Checked before anything is stopped, so an unknown scene leaves the running sequence and the
  // look as they are.
  if (!plan_->findScene(sceneId)) refuseAction("That scene was not found.");
  const std::string id(sceneId);
  const double t = now();
  // Cues already due are applied first, so the new fade starts from the look that belongs to t.
  advanceCues(t);
  stopSequence();
  // Looked up again: a cue-change callback may have run while advancing.
  const json::Value* scene = plan_->findScene(id);
  if (!scene) refuseAction("That scene was not found.");
  activeId_ = id;
  applyCue(*scene, t);

  run_ = startCueRun(plan_, *scene, t);
  if (run_) scheduleCue();
}

// Brings the running sequence up to t and returns whether anything was due. Samplers call it
// before they read, so the output is right even when no timer drives the engine.
bool PlaybackEngine::advanceCues(double t) {
  if (!run_ || !run_->nextAt || t < *run_->nextAt) return false;
  ++lookChanges_;
  CueRun& run = *run_;
  // With a cycle of 1000, nextAt 5000 and t 9300, k is floor(4.3) - 1 = 3 and nextAt becomes 8000.
  // The index stays, because whole cycles end on the cue they began with.
  if (run.loop) {
    // Skip whole cycles that lie in the past, so that fewer than two remain to replay.
    const double k = std::max(0.0, std::floor((t - *run.nextAt) / run.cycle) - 1);
    *run.nextAt += k * run.cycle;
  }
  while (run.nextAt && *run.nextAt <= t) {
    // A "once" run ends when its last cue has had its time. The run is kept without a nextAt, so
    // the snapshot can report it as complete.
    if (!run.loop && run.index + 1 >= run.cues.size()) {
      run.nextAt.reset();
      ++sequence_;
      break;
    }
    run.index = (run.index + 1) % run.cues.size();
    const double at = *run.nextAt;
    // Applied at its scheduled time, so a late sample sees the fade as if the change had been on time.
    applyCue(*run.cues[run.index], at);
    // Counted from the scheduled time and not from t, so late samples do not make the sequence
    // drift.
    run.nextAt = at + run.durations[run.index];
  }
  scheduleCue();
  // Called last, when the run and its timer are settled, because the callback may change the
  // engine. Nothing of the run is used after it.
  if (options_.onCueChange) options_.onCueChange();
  return true;
}

void PlaybackEngine::scheduleCue() {
  // Without a timer, cues move on only when something samples the engine.
  if (!options_.setCueTimer) return;
  if (run_ && run_->nextAt) {
    timerArmed_ = true;
    // The timer takes a delay, not a time; a cue already overdue gives 0.
    options_.setCueTimer(std::max(0.0, *run_->nextAt - now()));
  } else if (timerArmed_) {
    timerArmed_ = false;
    options_.setCueTimer(std::nullopt);
  }
}

void PlaybackEngine::runCueTimer() {
  // The timer has gone off, so there is nothing left to cancel. When a cue was due, advanceCues
  // has already set the next one.
  timerArmed_ = false;
  // A timer that fired early finds nothing due and is set again.
  if (!advanceCues(now())) scheduleCue();
}

std::optional<double> PlaybackEngine::nextCueAt() const {
  return run_ ? run_->nextAt : std::nullopt;
}

void PlaybackEngine::stopSequence() {
  // Ends only the run: the levels, the pixels and any fade in progress stay as the last cue left
  // them.
  run_.reset();
  if (timerArmed_) {
    timerArmed_ = false;
    if (options_.setCueTimer) options_.setCueTimer(std::nullopt);
  }
}

void PlaybackEngine::clearAudition() {
  audition_.reset();
}

const std::string* PlaybackEngine::auditionId() const {
  return audition_ ? &audition_->id : nullptr;
}

void PlaybackEngine::resetLook() {
  // Puts fixtures and pixels back to rest and forgets the active scene and last cue. Master,
  // blackout and armed are left alone.
  ++lookChanges_;
  stopSequence();
  activeId_.reset();
  clearFades();
  target_.reset(*plan_);
  setPixelLook(nullptr, now());
  fade_.reset();
  clearAudition();
  lastCueAt_.reset();
  lastCueAtWall_.reset();
  ++sequence_;
}

// ---- Snapshot ----------------------------------------------------------------------------------

json::Value PlaybackEngine::snapshot() {
  // With a timer the cues move on by themselves, so a snapshot then only reports.
  if (!options_.setCueTimer) advanceCues(now());
  json::Object meters;
  std::size_t shown = 0;
  for (const FixturePlan& fixture : plan_->fixtures()) {
    if (shown++ == 5) break;
    // Meters show the target, so during a fade or an audition they differ from what the rig shows.
    meters[fixture.id] = show::levelsJson(target_.of(fixture));
  }
  json::Value cue = nullptr;
  if (run_) {
    cue = json::Object{{"number", run_->index + 1},
                       {"count", run_->cues.size()},
                       {"mode", run_->loop ? "loop" : "once"},
                       {"complete", !run_->nextAt.has_value()}};
  }
  const auto orNull = [](const std::optional<double>& value) {
    return value ? json::Value(*value) : json::Value(nullptr);
  };
  return json::Object{
      {"activeId", activeId_ ? json::Value(*activeId_) : json::Value(nullptr)},
      {"audition", audition_ != nullptr},
      {"auditionId", audition_ ? json::Value(audition_->id) : json::Value(nullptr)},
      {"master", master_},
      {"blackout", blackout_},
      {"armed", armed_},
      {"fadeUntil", fade_ ? json::Value(fade_->endsWall) : json::Value(nullptr)},
      {"meterValues", std::move(meters)},
      {"cue", std::move(cue)},
      {"lastCueAt", orNull(lastCueAtWall_)},
      {"sequence", sequence_},
  };
}

// ---- Actions -----------------------------------------------------------------------------------

void PlaybackEngine::control(const json::Value& action) {
  // Parsing comes first, so an action refused there has changed nothing.
  apply(parseAction(action, *plan_, auditionId()));
}

void PlaybackEngine::apply(PlaybackAction action) {
  ++lookChanges_;
  std::visit(
      [this](auto&& parsed) {
        using Action = std::decay_t<decltype(parsed)>;
        if constexpr (std::is_same_v<Action, FireAction>) {
          fire(parsed.sceneId);
        } else if constexpr (std::is_same_v<Action, MasterAction>) {
          master_ = parsed.value;
          ++sequence_;
        } else if constexpr (std::is_same_v<Action, BlackoutAction>) {
          blackout_ = parsed.value;
          ++sequence_;
        } else if constexpr (std::is_same_v<Action, AuditionAction>) {
          startAudition(std::move(parsed));
        } else if constexpr (std::is_same_v<Action, ReleaseAction>) {
          // A release must name the running audition unless it is meant for any, so a late release
          // cannot end a newer audition. The return leaves only the visitor.
          if (!parsed.anyAudition && (!audition_ || parsed.token != audition_->id)) return;
          clearAudition();
          ++sequence_;
        }
      },
      std::move(action));
}

void PlaybackEngine::startAudition(AuditionAction action) {
  // An update of an audition that has ended meanwhile changes nothing.
  if (action.update && (!audition_ || audition_->id != action.token)) return;

  // The effect keeps running across updates of the same audition with the same pixels and effects.
  std::optional<Audition::Effect> effect;
  if (action.hasEffects()) {
    if (audition_ && audition_->id == action.token && audition_->effect &&
        audition_->effect->key == action.effectKey) {
      // The effect is taken out of the old audition, which is replaced below, and keeps its start
      // time, so the animation does not jump back.
      effect = std::move(audition_->effect);
    } else {
      std::shared_ptr<const show::PixelRenderer> render;
      // A renderer prepared ahead is used only when both the plan and the effect key match;
      // otherwise it is built here.
      if (offeredAudition_ && offeredAudition_->painted == plan_ &&
          offeredAudition_->key == action.effectKey) {
        render = offeredAudition_->render;
      } else {
        render = std::make_shared<const show::PixelRenderer>(
            show::createPixelRenderer(plan_->show(), action.pixelLevels, action.effects));
      }
      effect = Audition::Effect{std::move(action.effectKey), now(), std::move(render), std::nullopt};
    }
    // Set for a kept effect too, so moving the playhead needs no new renderer, and an update
    // without one returns to the clock.
    effect->time = action.playhead;
  }

  // The audition takes over; the fired scene stays active.
  auto next = std::make_unique<Audition>();
  next->id = std::move(action.token);
  next->levels = std::move(action.levels);
  next->channels = std::move(action.channels);
  next->released = std::move(action.released);
  next->pixels = std::move(action.pixels);
  next->effect = std::move(effect);
  // The sequence does not resume when the audition is released; the target and its fades beneath
  // then show again.
  stopSequence();
  audition_ = std::move(next);
  ++sequence_;
}

// ---- Show changes ------------------------------------------------------------------------------

bool PlaybackEngine::checkShow(const json::Value& show, const CheckOptions& options) const {
  // A trial of setShow's refusal that changes nothing. With a baseline, the show is compared with
  // that one instead of the show now playing.
  const std::optional<std::string> baseline =
      options.baseline ? std::optional(outputSignature(*options.baseline)) : std::nullopt;
  return checkSignature(outputSignature(show), baseline ? &*baseline : nullptr, options.cueBoundary);
}

bool PlaybackEngine::checkSignature(std::string_view signature, const std::string* baseline,
                                    bool cueBoundary) const {
  // Returns whether the signature differs; while armed, a difference is refused unless the caller
  // marks the change as a cue boundary.
  const bool touches = signature != (baseline ? *baseline : plan_->outputSignature());
  if (armed_ && touches && !cueBoundary) {
    refuseAction("Disarm output before editing the patch, profiles or output settings.");
  }
  return touches;
}

void PlaybackEngine::setShow(json::Value show, bool cueBoundary) {
  setShow(std::make_shared<const ShowPlan>(std::make_shared<const json::Value>(std::move(show))),
          cueBoundary);
}

void PlaybackEngine::setShow(std::shared_ptr<const ShowPlan> next, bool cueBoundary) {
  const bool touches = next->outputSignature() != plan_->outputSignature();
  if (armed_ && touches && !cueBoundary) {
    refuseAction("Disarm output before editing the patch, profiles or output settings.");
  }
  ++lookChanges_;

  if (touches) {
    // Freeze what the rig shows now and carry it onto the new patch.
    stopSequence();
    // Sampled while plan_ is still the old one, because levels and pixels are laid out by it, and
    // before the audition is cleared, so that it is frozen in too.
    const double t = now();
    const LevelMap sampled = valuesAt(t);
    const show::PixelLook pixels = pixelsAt(t);
    clearAudition();
    fade_.reset();
    target_ = carriedLevels(*plan_, *next, sampled);
    pixelTarget_ = fittedLook(*next, pixels);
    // The effect was prepared for the old controllers, so the pixels stay at the frame just
    // sampled.
    pixelEffect_.reset();
  }

  plan_ = std::move(next);
  // Fades carry over only while every fixture keeps its place.
  if (touches) clearFades();
  // Offers were painted on the old plan and would no longer match, so keeping them would only hold
  // that plan in memory.
  offered_.clear();
  offeredAudition_.reset();
  // If the active scene is gone, its sequence stops but its look stays. If it is still there and
  // the patch is unchanged, the run goes on with the cues of the plan it started with.
  if (activeId_ && !plan_->findScene(*activeId_)) {
    stopSequence();
    activeId_.reset();
  }
  ++sequence_;
}

// ---- Update hand-over --------------------------------------------------------------------------

HandoffLook PlaybackEngine::handoffLook() {
  const double t = now();
  HandoffLook look;
  // During an audition the levels are not those of the fired scene, so no scene is named.
  look.activeId = audition_ ? std::nullopt : activeId_;
  look.master = master_;
  look.blackout = blackout_;
  look.target = valuesAt(t);
  look.pixelTarget = pixelsAt(t);
  return look;
}

void PlaybackEngine::restoreLook(const HandoffLook& look) {
  // The restored look stands still: fades, effects and sequence are dropped, and a named scene is
  // only marked active, not fired.
  ++lookChanges_;
  stopSequence();
  clearFades();
  fade_.reset();
  clearAudition();
  pixelEffect_.reset();
  // A scene that this show does not have reads as none, while its levels and pixels are still
  // restored.
  activeId_ = look.activeId && plan_->findScene(*look.activeId) ? look.activeId : std::nullopt;
  master_ = std::clamp(look.master, 0, 100);
  blackout_ = look.blackout;
  target_.assign(*plan_, look.target);
  pixelTarget_ = fittedLook(*plan_, look.pixelTarget);
}

}  // namespace pellora::playback
