// The console's one playback engine, shared by the event loop (actions, snapshots, show changes) and
// the output threads (frames). Every use goes through `lock()`; the lock is held only for the call,
// so a frame waits at most for one action and an action at most for one frame.
//
// Whatever the engine calls back while it is locked (cue changes, the cue timer) runs on the thread
// that holds the lock: callbacks must only post work elsewhere, never lock the engine again.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/priority_mutex.hpp"
#include "playback/playback_engine.hpp"

namespace pellora::playback {

class SharedEngine {
 public:
  class Access {
   public:
    explicit Access(SharedEngine& owner)
        : owner_(owner), lock_(owner.mutex_), changesBefore_(owner.engine_.lookChanges()) {}
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    ~Access() {
      const bool changed = owner_.engine_.lookChanges() != changesBefore_;
      lock_.unlock();
      if (changed) owner_.lookChanged();
    }
    PlaybackEngine* operator->() const { return &owner_.engine_; }
    PlaybackEngine& operator*() const { return owner_.engine_; }

   private:
    SharedEngine& owner_;
    std::unique_lock<platform::PriorityMutex> lock_;
    std::uint64_t changesBefore_;
  };

  SharedEngine(json::Value show, EngineOptions options) : engine_(std::move(show), std::move(options)) {}
  SharedEngine(const SharedEngine&) = delete;
  SharedEngine& operator=(const SharedEngine&) = delete;

  Access lock() { return Access(*this); }

  // Called after any use of the engine that may have changed the look (an action, a cue change, a
  // show change), from the thread that used it and never with the engine locked; it must be quick.
  // One watcher at a time; an empty function removes it.
  void watchLook(std::function<void()> watcher) {
    std::lock_guard guard(watcherMutex_);
    watcher_ = std::move(watcher);
  }

  // Show changes with the costly part (the output signatures, the compiled plan) done before the lock,
  // and the replaced show let go after it. Only the event loop calls these.
  bool checkShow(const json::Value& show, const PlaybackEngine::CheckOptions& options = {}) {
    const std::string signature = outputSignature(show);
    const std::optional<std::string> baseline =
        options.baseline ? std::optional(outputSignature(*options.baseline)) : std::nullopt;
    return lock()->checkSignature(signature, baseline ? &*baseline : nullptr, options.cueBoundary);
  }
  void setShow(json::Value show, bool cueBoundary = false) {
    auto next = std::make_shared<const ShowPlan>(std::make_shared<const json::Value>(std::move(show)));
    std::shared_ptr<const ShowPlan> replaced;
    {
      auto engine = lock();
      replaced = engine->plan();
      engine->setShow(std::move(next), cueBoundary);
    }
  }

  // Work out a look without the lock and hand it to the engine (cue_look.hpp): the scene about to be
  // fired, or the cue the running sequence changes to next. Only the event loop calls these.
  void prepareScene(std::string_view sceneId) {
    std::optional<CueRef> scene = lock()->sceneRef(sceneId);  // unlocked again before preparing
    prepare(std::move(scene));
  }
  // An audition's effects (the preview of an edited cue), rendered ahead unless the last audition
  // prepared here had the same pixels and effects.
  void prepareAudition(const json::Object& action) {
    const json::Value* effects = action.if_contains("pixelEffects");
    if (!effects || !effects->is_array() || effects->get_array().empty()) return;
    const json::Value* pixels = action.if_contains("pixels");
    const json::Value noPixels = json::Object();
    const json::Value& pixelLevels = pixels ? *pixels : noPixels;
    PlaybackEngine::OfferedAudition offered;
    offered.key = auditionEffectKey(pixelLevels, *effects);
    offered.painted = lock()->plan();
    if (audition_ && audition_->painted == offered.painted && audition_->key == offered.key) return;
    offered.render = std::make_shared<const show::PixelRenderer>(
        show::createPixelRenderer(offered.painted->show(), pixelLevels, *effects));
    lock()->offerAuditionEffect(offered);
    audition_ = std::move(offered);  // the previous one is let go here, after the lock
  }
  void prepareUpcomingCue() {
    std::optional<CueRef> next = lock()->upcomingCue();
    prepare(std::move(next));
  }

 private:
  void prepare(std::optional<CueRef> ref) {
    if (!ref) return;
    std::shared_ptr<const CueLook> look;
    for (const auto& [known, kept] : kept_) {
      if (known == *ref) look = kept;
    }
    if (!look) look = std::make_shared<const CueLook>(prepareCueLook(ref->painted->show(), *ref->cue));
    lock()->offerCueLook(*ref, look);
    // Holding the latest looks here means that the last reference to a large look goes out here,
    // after the lock, rather than while a frame waits.
    std::erase_if(kept_, [&](const auto& entry) { return entry.first == *ref; });
    kept_.emplace_back(std::move(*ref), std::move(look));
    if (kept_.size() > 3) kept_.erase(kept_.begin());
  }

  void lookChanged() {
    std::lock_guard guard(watcherMutex_);
    if (watcher_) watcher_();
  }

  platform::PriorityMutex mutex_;  // the output threads wait on it at their raised priority
  PlaybackEngine engine_;
  std::vector<std::pair<CueRef, std::shared_ptr<const CueLook>>> kept_;
  std::optional<PlaybackEngine::OfferedAudition> audition_;
  std::mutex watcherMutex_;
  std::function<void()> watcher_;
};

}  // namespace pellora::playback
