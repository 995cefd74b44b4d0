/*
 * Keeps slow work outside the engine's lock: show plans are built, output signatures worked out
 * and cue looks painted first, and the lock is then taken briefly to hand the result over. An
 * action passes through preparation, the engine and then preparation of the cue that follows.
 * Because the show can be replaced between those steps, each prepared look carries the plan it was
 * painted on.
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
  // Holds a second reference to the old plan, so the engine dropping its own does not free the
  // document under the lock.
  std::shared_ptr<const ShowPlan> replaced;
  auto engine = lock();
  replaced = engine->plan();
  engine->setShow(std::move(next), cueBoundary);
  // `engine` lets the lock go before `replaced`, declared first, lets the old plan go.
}

void SharedEngine::control(const json::Object& action) {
  const json::Value* type = action.if_contains("type");
  if (type && json::stringOf(*type) == "fire") {
    const json::Value* sceneId = action.if_contains("sceneId");
    if (const auto id = sceneId ? json::stringOf(*sceneId) : std::nullopt) prepareScene(*id);
  } else if (type && (json::stringOf(*type) == "audition" || json::stringOf(*type) == "audition-update")) {
    prepareAudition(action);
  }
  // Runs after the preparation above so a fire can find its look waiting. If the engine rejects
  // the action by throwing, the next line is skipped.
  lock()->control(action);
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
  if (!look) look = std::make_shared<const CueLook>(prepareCueLook(ref->painted->show(), *ref->cue));
  // Offered even when it came from `kept_`, since the engine drops its offers when the show
  // changes.
  lock()->offerCueLook(*ref, look);
  // Must run before `*ref` is moved from. Re-adding at the back puts the least recently prepared
  // look first: with A, B, C kept, preparing A gives B, C, A, and D then pushes out B.
  std::erase_if(kept_, [&](const auto& entry) { return entry.first == *ref; });
  kept_.emplace_back(std::move(*ref), std::move(look));
  if (kept_.size() > 3) kept_.erase(kept_.begin());
}

// Rendered ahead unless the last audition prepared here had the same pixels and effects (a fader
// drag sends the same effects many times a second).
void SharedEngine::prepareAudition(const json::Object& action) {
  const json::Value* effects = action.if_contains("pixelEffects");
  if (!effects || !effects->is_array() || effects->get_array().empty()) return;
  const json::Value* pixels = action.if_contains("pixels");
  static const json::Value noPixels = json::Object();
  const json::Value& pixelLevels = pixels ? *pixels : noPixels;
  PlaybackEngine::OfferedAudition offered;
  offered.key = auditionEffectKey(pixelLevels, *effects);
  offered.painted = lock()->plan();
  // Plans are compared by identity, so a replaced show renders again even under an equal key.
  if (audition_ && audition_->painted == offered.painted && audition_->key == offered.key) return;
  offered.render = std::make_shared<const show::PixelRenderer>(
      show::createPixelRenderer(offered.painted->show(), pixelLevels, *effects));
  lock()->offerAuditionEffect(offered);
  audition_ = std::move(offered);  // the previous one is let go here, after the lock
}

}  // namespace pellora::playback
