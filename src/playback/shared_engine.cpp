/*
 * Keeps slow work outside the engine's lock: signatures, compiled plans, parsed actions and
 * painted looks are worked out unlocked, and the engine is locked briefly to read inputs or hand
 * over results. A prepared look travels with the plan it was painted on, so a show change between
 * two locks cannot pair it with the wrong show. Applying an action locks several times in turn,
 * not once throughout.
 */
#include "playback/shared_engine.hpp"

namespace pellora::playback {

bool SharedEngine::checkShow(const json::Value& show, const PlaybackEngine::CheckOptions& options) {
  const std::string signature = outputSignature(show);
  const std::optional<std::string> baseline =
      options.baseline ? std::optional(outputSignature(*options.baseline)) : std::nullopt;
  return lock()->checkSignature(signature, baseline ? &*baseline : nullptr, options.cueBoundary);
}

void SharedEngine::setShow(json::Value show, bool cueBoundary) {
  auto next = std::make_shared<const ShowPlan>(std::make_shared<const json::Value>(std::move(show)));
  std::shared_ptr<const ShowPlan> replaced;
  auto engine = lock();
  replaced = engine->plan();
  engine->setShow(std::move(next), cueBoundary);
  // `engine` lets the lock go before `replaced`, declared first, lets the old plan go.
}

PlaybackAction SharedEngine::parse(const json::Value& action) {
  std::shared_ptr<const ShowPlan> plan;
  std::optional<std::string> running;
  {
    auto engine = lock();
    plan = engine->plan();
    // Copied, because the string belongs to the engine and may change once the lock is released.
    if (const std::string* id = engine->auditionId()) running = *id;
  }
  return parseAction(action, *plan, running ? &*running : nullptr);
}

void SharedEngine::control(PlaybackAction action) {
  if (const auto* fire = std::get_if<FireAction>(&action)) {
    prepareScene(fire->sceneId);
  } else if (const auto* audition = std::get_if<AuditionAction>(&action)) {
    prepareAudition(*audition);
  }
  // The temporary lock ends with this statement, so the next call can take it again.
  lock()->apply(std::move(action));
  prepareUpcomingCue();
}

void SharedEngine::prepareUpcomingCue() {
  std::optional<CueRef> next = lock()->upcomingCue();  // unlocked again before preparing
  prepare(std::move(next));
}

void SharedEngine::prepareScene(std::string_view sceneId) {
  std::optional<CueRef> scene = lock()->sceneRef(sceneId);
  prepare(std::move(scene));
}

void SharedEngine::prepare(std::optional<CueRef> ref) {
  if (!ref) return;
  std::shared_ptr<const CueLook> look;
  for (const auto& [known, kept] : kept_) {
    if (known == *ref) look = kept;
  }
  // Painting runs unlocked; `ref` shares ownership of its plan, which keeps the cue pointer valid
  // meanwhile.
  if (!look) look = std::make_shared<const CueLook>(prepareCueLook(ref->painted->show(), *ref->cue));
  lock()->offerCueLook(*ref, look);
  // Moves a reused look to the newest place, so a fourth distinct cue pushes out the one prepared
  // longest ago.
  std::erase_if(kept_, [&](const auto& entry) { return entry.first == *ref; });
  kept_.emplace_back(std::move(*ref), std::move(look));
  if (kept_.size() > 3) kept_.erase(kept_.begin());
}

// Rendered ahead unless the last audition prepared here had the same pixels and effects (a fader
// drag sends the same effects many times a second).
void SharedEngine::prepareAudition(const AuditionAction& audition) {
  if (!audition.hasEffects()) return;
  PlaybackEngine::OfferedAudition offered;
  offered.key = audition.effectKey;
  offered.painted = lock()->plan();
  // The plan is compared as well as the key, since the same effects must be rendered again after a
  // show change.
  if (audition_ && audition_->painted == offered.painted && audition_->key == offered.key) return;
  offered.render = std::make_shared<const show::PixelRenderer>(
      show::createPixelRenderer(offered.painted->show(), audition.pixelLevels, audition.effects));
  lock()->offerAuditionEffect(offered);
  audition_ = std::move(offered);  // the previous one is let go here, after the lock
}

}  // namespace pellora::playback
