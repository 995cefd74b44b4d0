// The console's one playback engine, shared by the event loop (actions, snapshots, show changes) and
// the output threads (frames). Every use goes through `lock()`; the lock is held only for the call,
// so a frame waits at most for one action and an action at most for one frame.
//
// Whatever the engine calls back while it is locked (cue changes, the cue timer) runs on the thread
// that holds the lock: callbacks must only post work elsewhere, never lock the engine again.
#pragma once

#include <mutex>
#include <utility>

#include "platform/priority_mutex.hpp"
#include "playback/playback_engine.hpp"

namespace pellora::playback {

class SharedEngine {
 public:
  class Access {
   public:
    Access(platform::PriorityMutex& mutex, PlaybackEngine& engine) : lock_(mutex), engine_(engine) {}
    PlaybackEngine* operator->() const { return &engine_; }
    PlaybackEngine& operator*() const { return engine_; }

   private:
    std::unique_lock<platform::PriorityMutex> lock_;
    PlaybackEngine& engine_;
  };

  SharedEngine(json::Value show, EngineOptions options) : engine_(std::move(show), std::move(options)) {}
  SharedEngine(const SharedEngine&) = delete;
  SharedEngine& operator=(const SharedEngine&) = delete;

  Access lock() { return Access(mutex_, engine_); }

 private:
  platform::PriorityMutex mutex_;  // the output threads wait on it at their raised priority
  PlaybackEngine engine_;
};

}  // namespace pellora::playback
