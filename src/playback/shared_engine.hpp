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

  // Show changes with the costly part (the output signatures, the compiled plan) done before the
  // lock, and the replaced show let go after it.
  bool checkShow(const json::Value& show, const PlaybackEngine::CheckOptions& options = {});
  void setShow(json::Value show, bool cueBoundary = false);

  // Reads a playback action (actions.hpp) against the show being played, outside the lock: checking
  // a large audition takes longer than a frame may wait.
  PlaybackAction parse(const json::Value& action);
  // Applies an action with the pixel look it needs worked out before the lock (cue_look.hpp): a
  // fired scene's, or an audition's effects. Afterwards the cue a started sequence changes to next is
  // prepared too.
  void control(PlaybackAction action);
  // The running sequence's next cue, prepared ahead; after every cue change.
  void prepareUpcomingCue();

 private:
  void prepareScene(std::string_view sceneId);
  void prepareAudition(const AuditionAction& audition);
  void prepare(std::optional<CueRef> ref);
  void lookChanged() {
    std::lock_guard guard(watcherMutex_);
    if (watcher_) watcher_();
  }

  platform::PriorityMutex mutex_;  // the output threads wait on it at their raised priority
  PlaybackEngine engine_;
  // Only the event loop touches these. Holding the latest looks here means that the last reference
  // to a large look goes away on the loop, after the lock, rather than while a frame waits.
  std::vector<std::pair<CueRef, std::shared_ptr<const CueLook>>> kept_;
  std::optional<PlaybackEngine::OfferedAudition> audition_;
  std::mutex watcherMutex_;
  std::function<void()> watcher_;
};

}  // namespace pellora::playback
