#include "playback/playback_engine.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "common/base64.hpp"
#include "common/errors.hpp"
#include "playback/byte_blend.hpp"
#include "playback/rounding.hpp"
#include "show/pixel_effects.hpp"
#include "show/profiles.hpp"
#include "show/scenes.hpp"
#include "show/value_rules.hpp"

namespace pellora::playback {

namespace {

constexpr double kUnlimited = std::numeric_limits<double>::infinity();
constexpr double kMaxPixelDuration = 86'400'000;

const json::Value& emptyObject() {
  static const json::Value value = json::Object();
  return value;
}

const json::Value& emptyList() {
  static const json::Value value = json::Array();
  return value;
}

[[noreturn]] void refuse(const std::string& sentence) {
  throw HttpError(400, sentence);
}

// The show model's checks speak UserError; an action answers every failure with 400.
template <typename Check>
void asActionFailure(Check&& check) {
  try {
    check();
  } catch (const HttpError&) {
    throw;
  } catch (const UserError& failure) {
    refuse(failure.what());
  }
}

std::set<std::string, std::less<>> idSet(const json::Value* list) {
  std::set<std::string, std::less<>> ids;
  if (!list || !list->is_array()) return ids;
  for (const json::Value& id : list->get_array()) {
    if (const auto text = json::stringOf(id)) ids.emplace(*text);
  }
  return ids;
}

json::Array levelArray(std::span<const std::uint8_t> levels) {
  json::Array array;
  array.reserve(levels.size());
  for (const std::uint8_t level : levels) array.push_back(level);
  return array;
}

// Every controller of the plan gets a look buffer (4 bytes per pixel) holding as many of `source`'s
// bytes for the same controller as fit; the rest stays off.
show::PixelLook fittedLook(const ShowPlan& plan, const show::PixelLook& source) {
  show::PixelLook look;
  for (const ControllerPlan& controller : plan.controllers()) {
    std::vector<std::uint8_t>& bytes = look[controller.id];
    bytes.assign(controller.count * 4, 0);
    const auto found = source.find(controller.id);
    if (found == source.end()) continue;
    std::copy_n(found->second.begin(), std::min(bytes.size(), found->second.size()), bytes.begin());
  }
  return look;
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

struct PlaybackEngine::PixelFade {
  show::PixelLook fromPixels;
  double starts = 0;
  double ends = 0;
  double endsWall = 0;
};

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
  std::optional<std::map<std::string, std::vector<std::size_t>, std::less<>>> channels;
  std::set<std::string, std::less<>> released;
  std::optional<show::PixelLook> pixels;
  std::optional<Effect> effect;
};

struct PlaybackEngine::Run {
  std::shared_ptr<const ShowPlan> plan;  // a run keeps the cues it was started with
  std::vector<const json::Value*> cues;
  std::vector<double> durations;
  bool loop = false;
  std::size_t index = 0;
  std::optional<double> nextAt;
  double cycle = 0;
};

// ---- Construction ------------------------------------------------------------------------------

PlaybackEngine::PlaybackEngine(json::Value show, EngineOptions options) : options_(std::move(options)) {
  if (!options_.now) options_.now = steadyMilliseconds;
  if (!options_.wallNow) options_.wallNow = wallMilliseconds;
  plan_ = std::make_shared<const ShowPlan>(std::make_shared<const json::Value>(std::move(show)));
  target_.reset(*plan_);
  clearFades();
  const json::Value* scene = options_.activeId ? plan_->findScene(*options_.activeId) : nullptr;
  if (scene) {
    activeId_ = options_.activeId;
    const json::Value* values = json::member(*scene, "values");
    const auto released = idSet(json::member(*scene, "released"));
    for (std::size_t f = 0; f < plan_->fixtures().size(); ++f) {
      const FixturePlan& fixture = plan_->fixtures()[f];
      if (released.contains(fixture.id) || !values || !json::member(*values, fixture.id)) continue;
      target_.put(f, fixture, show::fixtureLevels(plan_->show(), *fixture.fixture, *values));
    }
  }
  setPixelLook(scene, now());
}

PlaybackEngine::~PlaybackEngine() {
  if (timerArmed_ && options_.setCueTimer) options_.setCueTimer(std::nullopt);
}

double PlaybackEngine::toWall(double t) const {
  return json::roundHalfUp(options_.wallNow() + (t - options_.now()));
}

// ---- Levels ------------------------------------------------------------------------------------

void PlaybackEngine::clearFades() {
  fades_.assign(plan_->fixtures().size(), std::nullopt);
  fading_.clear();
  fadeFrom_.assign(plan_->levelCount(), 0);
}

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
  for (const std::size_t f : fading_) {
    const Fade& fade = *fades_[f];
    const FixturePlan& fixture = plan_->fixtures()[f];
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
      const double from = static_cast<double>(profile.read(i, start));
      const double to = static_cast<double>(profile.read(i, end));
      profile.write(i, static_cast<std::uint64_t>(roundLevel(from + (to - from) * progress)), out);
    }
  }
  if (audition_) {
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
        if (index < current.size() && index < auditioned.size()) current[index] = auditioned[index];
      }
      levelScratch_.set[f] = 1;
    }
  }
  return levelScratch_;
}

LevelMap PlaybackEngine::valuesAt(std::optional<double> t) {
  const double at = t.value_or(now());
  advanceCues(at);
  return levelsAt(at).toMap(*plan_);
}

// ---- Pixels ------------------------------------------------------------------------------------

double PlaybackEngine::fadeProgress(double t) const {
  if (!fade_ || t >= fade_->ends) return 1;
  return std::max(0.0, (t - fade_->starts) / (fade_->ends - fade_->starts));
}

const show::PixelLook& PlaybackEngine::pixelLevelsAt(double t) {
  if (audition_ && audition_->effect) {
    const Audition::Effect& effect = *audition_->effect;
    effect.render->renderInto(effect.time ? *effect.time : std::max(0.0, t - effect.start), renderScratch_);
    return renderScratch_;
  }
  if (audition_ && audition_->pixels) return *audition_->pixels;
  const show::PixelLook* look = &pixelTarget_;
  if (pixelEffect_) {
    // A timeline's effects hold their last frame after the timeline ends.
    const CueLook& playing = *pixelEffect_->look;
    playing.effects->renderInto(std::clamp(t - pixelEffect_->start, 0.0, playing.duration), renderScratch_);
    look = &renderScratch_;
  }
  const double progress = fadeProgress(t);
  if (progress >= 1) return *look;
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
  pixelEffect_.reset();
  if (!cue) {
    pixelTarget_ = show::paintPixelLook(show::pixelControllersOf(plan_->show()), emptyObject());
    return;
  }
  std::shared_ptr<const CueLook> look;
  const auto offered = std::find_if(offered_.begin(), offered_.end(), [&](const auto& entry) {
    return entry.first.cue == cue && entry.first.painted == plan_;
  });
  if (offered != offered_.end()) {
    look = offered->second;
  } else {
    look = std::make_shared<const CueLook>(prepareCueLook(plan_->show(), *cue));
  }
  pixelTarget_ = look->target;
  if (look->effects) pixelEffect_ = std::make_unique<LookEffect>(LookEffect{std::move(look), t});
}

std::optional<CueRef> PlaybackEngine::sceneRef(std::string_view sceneId) const {
  const json::Value* scene = plan_->findScene(sceneId);
  if (!scene) return std::nullopt;
  return CueRef{plan_, plan_, scene};
}

std::optional<CueRef> PlaybackEngine::upcomingCue() const {
  if (!run_ || !run_->nextAt || run_->cues.empty()) return std::nullopt;
  return CueRef{plan_, run_->plan, run_->cues[(run_->index + 1) % run_->cues.size()]};
}

void PlaybackEngine::offerAuditionEffect(OfferedAudition offered) {
  if (offered.painted == plan_) offeredAudition_ = std::move(offered);
}

std::string auditionEffectKey(const json::Value& pixelLevels, const json::Value& effects) {
  return json::stringify(json::Array{pixelLevels, effects});
}

void PlaybackEngine::offerCueLook(const CueRef& ref, std::shared_ptr<const CueLook> look) {
  if (ref.painted != plan_ || !look) return;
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
  advanceCues(t);
  buildUniverseFrames(*plan_, levelsAt(t), master_, blackout_, out);
}

PixelFrames PlaybackEngine::pixelFrames(std::optional<double> t) {
  const double at = t.value_or(now());
  advanceCues(at);
  return buildPixelFrames(*plan_, pixelLevelsAt(at), master_, blackout_);
}

json::Value PlaybackEngine::livePreviewSample() {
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
  const double fade = json::numberField(cue, "fade").value_or(0);
  const json::Value* values = json::member(cue, "values");
  const json::Value* transitions = json::member(cue, "channelTransitions");
  const auto released = idSet(json::member(cue, "released"));
  for (std::size_t f = 0; f < plan_->fixtures().size(); ++f) {
    const FixturePlan& fixture = plan_->fixtures()[f];
    if (released.contains(fixture.id)) continue;  // keeps its target and any fade in progress
    target_.put(f, fixture, show::fixtureLevels(show, *fixture.fixture, values ? *values : emptyObject()));
    if (fade > 0) {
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

  clearAudition();
  setPixelLook(&cue, t);
  lastCueAt_ = t;
  lastCueAtWall_ = toWall(t);
  ++sequence_;
}

void PlaybackEngine::fire(std::string_view sceneId) {
  ++lookChanges_;
  if (!plan_->findScene(sceneId)) refuse("That scene was not found.");
  const std::string id(sceneId);
  const double t = now();
  advanceCues(t);
  stopSequence();
  // Looked up again: a cue-change callback may have run while advancing.
  const json::Value* scene = plan_->findScene(id);
  if (!scene) refuse("That scene was not found.");
  activeId_ = id;
  applyCue(*scene, t);

  const json::Value* sequence = json::member(*scene, "sequence");
  if (!sequence || !sequence->is_object()) return;
  auto run = std::make_unique<Run>();
  run->plan = plan_;
  run->cues.push_back(scene);
  run->durations.push_back(
      static_cast<double>(show::cueDuration(*scene, json::numberField(*sequence, "firstHold").value_or(0))));
  if (const json::Value* steps = json::member(*sequence, "steps"); steps && steps->is_array()) {
    for (const json::Value& step : steps->get_array()) {
      run->cues.push_back(&step);
      run->durations.push_back(
          static_cast<double>(show::cueDuration(step, json::numberField(step, "hold").value_or(0))));
    }
  }
  for (const double duration : run->durations) run->cycle += duration;
  // A loop that takes no time would replay without end; a checked show cannot hold one.
  run->loop = show::stringField(*sequence, "mode") == "loop" && run->cycle > 0;
  run->nextAt = t + run->durations[0];
  run_ = std::move(run);
  scheduleCue();
}

bool PlaybackEngine::advanceCues(double t) {
  if (!run_ || !run_->nextAt || t < *run_->nextAt) return false;
  ++lookChanges_;
  Run& run = *run_;
  if (run.loop) {
    // Skip whole cycles that lie in the past, so that fewer than two remain to replay.
    const double k = std::max(0.0, std::floor((t - *run.nextAt) / run.cycle) - 1);
    *run.nextAt += k * run.cycle;
  }
  while (run.nextAt && *run.nextAt <= t) {
    if (!run.loop && run.index + 1 >= run.cues.size()) {
      run.nextAt.reset();
      ++sequence_;
      break;
    }
    run.index = (run.index + 1) % run.cues.size();
    const double at = *run.nextAt;
    // Applied at its scheduled time, so a late sample sees the fade as if the change had been on time.
    applyCue(*run.cues[run.index], at);
    run.nextAt = at + run.durations[run.index];
  }
  scheduleCue();
  if (options_.onCueChange) options_.onCueChange();
  return true;
}

void PlaybackEngine::scheduleCue() {
  if (!options_.setCueTimer) return;
  if (run_ && run_->nextAt) {
    timerArmed_ = true;
    options_.setCueTimer(std::max(0.0, *run_->nextAt - now()));
  } else if (timerArmed_) {
    timerArmed_ = false;
    options_.setCueTimer(std::nullopt);
  }
}

void PlaybackEngine::runCueTimer() {
  timerArmed_ = false;
  // A timer that fired early finds nothing due and is set again.
  if (!advanceCues(now())) scheduleCue();
}

std::optional<double> PlaybackEngine::nextCueAt() const {
  return run_ ? run_->nextAt : std::nullopt;
}

void PlaybackEngine::stopSequence() {
  run_.reset();
  if (timerArmed_) {
    timerArmed_ = false;
    if (options_.setCueTimer) options_.setCueTimer(std::nullopt);
  }
}

void PlaybackEngine::clearAudition() {
  audition_.reset();
}

void PlaybackEngine::resetLook() {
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
  if (!options_.setCueTimer) advanceCues(now());
  json::Object meters;
  std::size_t shown = 0;
  for (const FixturePlan& fixture : plan_->fixtures()) {
    if (shown++ == 5) break;
    meters[fixture.id] = levelArray(target_.of(fixture));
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
  ++lookChanges_;
  const auto type = action.is_object() ? show::stringField(action, "type") : std::nullopt;
  if (type == "fire") {
    const json::Value* sceneId = json::member(action, "sceneId");
    const auto id = sceneId ? json::stringOf(*sceneId) : std::nullopt;
    if (!id) refuse("That scene was not found.");
    fire(*id);
    return;
  }
  if (type == "master") {
    const json::Value* value = json::member(action, "value");
    if (!value || !json::isWholeIn(*value, 0, 100)) refuse("Master intensity must be between 0 and 100.");
    master_ = static_cast<int>(json::toNumber(*value));
    ++sequence_;
    return;
  }
  if (type == "blackout") {
    const json::Value* value = json::member(action, "value");
    if (!value || !value->is_bool()) refuse("Invalid blackout state.");
    blackout_ = value->get_bool();
    ++sequence_;
    return;
  }
  if (type == "audition" || type == "audition-update") {
    audition(action, type == "audition-update");
    return;
  }
  if (type == "release") {
    const json::Value* token = json::member(action, "token");
    if (token && !token->is_null() && (!audition_ || json::stringOf(*token) != audition_->id)) return;
    clearAudition();
    ++sequence_;
    return;
  }
  refuse("Unknown playback action.");
}

void PlaybackEngine::audition(const json::Value& action, bool update) {
  const json::Value& show = plan_->show();
  const show::ShowIndex& index = plan_->index();

  // 1. The token; an update for another audition is stale and changes nothing.
  const json::Value* token = json::member(action, "token");
  if (!token || !show::isKey(*token)) refuse("Invalid audition ID.");
  const std::string id(token->get_string());
  if (update && (!audition_ || audition_->id != id)) return;

  // 2. Levels.
  const json::Value* values = json::member(action, "values");
  asActionFailure([&] { show::validateLevels(index, values ? *values : json::Value()); });

  // 3. Only these channels of these fixtures, when given.
  std::optional<std::map<std::string, std::vector<std::size_t>, std::less<>>> channels;
  const json::Value* channelsValue = json::member(action, "channels");
  if (channelsValue) {
    if (!channelsValue->is_object()) refuse("Invalid audition channels.");
    auto& listed = channels.emplace();
    for (const std::string_view fixtureId : json::jsKeys(channelsValue->get_object())) {
      const json::Value* levels = json::member(*values, fixtureId);
      const json::Value& list = *json::member(*channelsValue, fixtureId);
      if (!levels || !levels->is_array() || !list.is_array()) {
        refuse("Audition channels must have valid fixture levels.");
      }
      const std::size_t count = levels->get_array().size();
      const json::Array& indices = list.get_array();
      if (indices.empty() || indices.size() > count)
        refuse("Audition channels must have valid fixture levels.");
      std::vector<std::size_t> slots;
      std::vector<bool> seen(count, false);
      for (const json::Value& entry : indices) {
        if (!json::isWholeIn(entry, 0, static_cast<double>(count) - 1)) {
          refuse("Audition channels must have valid fixture levels.");
        }
        const auto slot = static_cast<std::size_t>(json::toNumber(entry));
        if (seen[slot]) refuse("Audition channels must have valid fixture levels.");
        seen[slot] = true;
        slots.push_back(slot);
      }
      listed.emplace(std::string(fixtureId), std::move(slots));
    }
  }

  // 4. The pixel playhead: a fixed time inside a given duration, or none at all.
  const json::Value* pixelDuration = json::member(action, "pixelDuration");
  const json::Value* pixelTime = json::member(action, "pixelTime");
  std::optional<double> duration;
  std::optional<double> playhead;
  if (pixelDuration) {
    if (!json::isWholeIn(*pixelDuration, 1, kMaxPixelDuration) || !pixelTime ||
        !json::isWholeIn(*pixelTime, 0, json::toNumber(*pixelDuration))) {
      refuse("Choose a valid pixel effect playhead.");
    }
    duration = json::toNumber(*pixelDuration);
    playhead = json::toNumber(*pixelTime);
  } else if (pixelTime) {
    refuse("Choose a valid pixel effect playhead.");
  }

  // 5. Effects, timed inside the duration when one is given.
  const json::Value* effects = json::member(action, "pixelEffects");
  asActionFailure([&] { show::validateEffects(effects ? *effects : emptyList(), duration); });
  const bool hasEffects = effects && effects->is_array() && !effects->get_array().empty();

  // 6. Pixels: a channel audition without pixels or effects leaves the pixel look alone; otherwise
  // absent pixels mean every pixel off.
  const json::Value* pixels = json::member(action, "pixels");
  const bool pixelsApply = !(channelsValue && !pixels && !hasEffects);
  const json::Value& pixelLevels = pixels ? *pixels : emptyObject();
  if (pixelsApply) asActionFailure([&] { show::validatePixelLevels(show, pixelLevels); });

  // 7. Released fixtures.
  const json::Value* released = json::member(action, "released");
  asActionFailure([&] { show::validateReleased(index, released ? *released : emptyList()); });

  // 8. The effect keeps running across updates of the same audition with the same pixels and effects.
  std::optional<Audition::Effect> effect;
  if (hasEffects) {
    std::string key = auditionEffectKey(pixelLevels, *effects);
    if (audition_ && audition_->id == id && audition_->effect && audition_->effect->key == key) {
      effect = std::move(audition_->effect);
    } else {
      std::shared_ptr<const show::PixelRenderer> render;
      if (offeredAudition_ && offeredAudition_->painted == plan_ && offeredAudition_->key == key) {
        render = offeredAudition_->render;
      } else {
        render = std::make_shared<const show::PixelRenderer>(
            show::createPixelRenderer(show, pixelLevels, *effects));
      }
      effect = Audition::Effect{std::move(key), now(), std::move(render), std::nullopt};
    }
    effect->time = playhead;
  }

  // 9. Nothing failed: the audition takes over (the fired scene stays active).
  auto next = std::make_unique<Audition>();
  next->id = id;
  for (const FixturePlan& fixture : plan_->fixtures()) {
    if (json::member(*values, fixture.id)) {
      next->levels[fixture.id] = show::fixtureLevels(show, *fixture.fixture, *values);
    }
  }
  next->channels = std::move(channels);
  next->released = idSet(released);
  if (pixelsApply && !hasEffects)
    next->pixels = show::paintPixelLook(show::pixelControllersOf(show), pixelLevels);
  next->effect = std::move(effect);
  stopSequence();
  audition_ = std::move(next);
  ++sequence_;
}

// ---- Show changes ------------------------------------------------------------------------------

bool PlaybackEngine::checkShow(const json::Value& show, const CheckOptions& options) const {
  const std::optional<std::string> baseline =
      options.baseline ? std::optional(outputSignature(*options.baseline)) : std::nullopt;
  return checkSignature(outputSignature(show), baseline ? &*baseline : nullptr, options.cueBoundary);
}

bool PlaybackEngine::checkSignature(std::string_view signature, const std::string* baseline,
                                    bool cueBoundary) const {
  const bool touches = signature != (baseline ? *baseline : plan_->outputSignature());
  if (armed_ && touches && !cueBoundary) {
    refuse("Disarm output before editing the patch, profiles or output settings.");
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
    refuse("Disarm output before editing the patch, profiles or output settings.");
  }
  ++lookChanges_;

  if (touches) {
    // Freeze what the rig shows now and carry it onto the new patch.
    stopSequence();
    const double t = now();
    const LevelMap sampled = valuesAt(t);
    const show::PixelLook pixels = pixelsAt(t);
    clearAudition();
    fade_.reset();
    FlatLevels carriedTarget;
    carriedTarget.reset(*next);
    for (std::size_t f = 0; f < next->fixtures().size(); ++f) {
      const FixturePlan& fixture = next->fixtures()[f];
      const auto levels = sampled.find(fixture.id);
      const FixturePlan* old = plan_->findFixture(fixture.id);
      if (levels == sampled.end() || !old || !old->profile->profile || !fixture.profile->profile) continue;
      const json::Value& from = *old->profile->profile;
      const json::Value& to = *fixture.profile->profile;
      std::optional<show::ChannelMapping> mapping;
      if (show::stringField(from, "id") != show::stringField(to, "id") ||
          json::stringify(show::profileChannels(from)) != json::stringify(show::profileChannels(to))) {
        mapping = show::mapProfileChannels(from, to, true);
      }
      const json::Value carried =
          json::Object{{fixture.id, show::remapFixtureValues(from, to, levelArray(levels->second), mapping)}};
      carriedTarget.put(f, fixture, show::fixtureLevels(next->show(), *fixture.fixture, carried));
    }
    target_ = std::move(carriedTarget);
    pixelTarget_ = fittedLook(*next, pixels);
    pixelEffect_.reset();
  }

  plan_ = std::move(next);
  // Fades carry over only while every fixture keeps its place.
  if (touches) clearFades();
  offered_.clear();
  offeredAudition_.reset();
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
  look.activeId = audition_ ? std::nullopt : activeId_;
  look.master = master_;
  look.blackout = blackout_;
  look.target = valuesAt(t);
  look.pixelTarget = pixelsAt(t);
  return look;
}

void PlaybackEngine::restoreLook(const HandoffLook& look) {
  ++lookChanges_;
  stopSequence();
  clearFades();
  fade_.reset();
  clearAudition();
  pixelEffect_.reset();
  activeId_ = look.activeId && plan_->findScene(*look.activeId) ? look.activeId : std::nullopt;
  master_ = std::clamp(look.master, 0, 100);
  blackout_ = look.blackout;
  target_.assign(*plan_, look.target);
  pixelTarget_ = fittedLook(*plan_, look.pixelTarget);
}

json::Value handoffLookToJson(const HandoffLook& look) {
  json::Object target;
  for (const auto& [id, levels] : look.target) target[id] = levelArray(levels);
  json::Object pixels;
  for (const auto& [id, bytes] : look.pixelTarget) pixels[id] = base64::encode(bytes);
  return json::Object{{"activeId", look.activeId ? json::Value(*look.activeId) : json::Value(nullptr)},
                      {"master", look.master},
                      {"blackout", look.blackout},
                      {"target", std::move(target)},
                      {"pixelTarget", std::move(pixels)}};
}

HandoffLook handoffLookFromJson(const json::Value& value) {
  HandoffLook look;
  if (const json::Value* id = json::member(value, "activeId")) {
    if (const auto text = json::stringOf(*id)) look.activeId = std::string(*text);
  }
  if (const json::Value* master = json::member(value, "master"); master && json::isWholeIn(*master, 0, 100)) {
    look.master = static_cast<int>(json::toNumber(*master));
  }
  if (const json::Value* blackout = json::member(value, "blackout"); blackout && blackout->is_bool()) {
    look.blackout = blackout->get_bool();
  }
  if (const json::Value* target = json::member(value, "target"); target && target->is_object()) {
    for (const auto& entry : target->get_object()) {
      if (!entry.value().is_array()) continue;
      Levels levels;
      bool valid = true;
      for (const json::Value& level : entry.value().get_array()) {
        valid = valid && json::isWholeIn(level, 0, 255);
        if (valid) levels.push_back(static_cast<std::uint8_t>(json::toNumber(level)));
      }
      if (valid) look.target.emplace(std::string(entry.key()), std::move(levels));
    }
  }
  if (const json::Value* pixels = json::member(value, "pixelTarget"); pixels && pixels->is_object()) {
    for (const auto& entry : pixels->get_object()) {
      const auto text = json::stringOf(entry.value());
      if (auto bytes = text ? base64::decode(*text) : std::nullopt) {
        look.pixelTarget.emplace(std::string(entry.key()), std::move(*bytes));
      }
    }
  }
  return look;
}

}  // namespace pellora::playback
