// The shared playback engine as the transports read it. Safe to use from any thread: each call
// locks the engine for its own duration only. Route and controller lists are worked out once per
// show the engine plays, not once per frame.
#pragma once

#include <memory>

#include "output/frame_source.hpp"
#include "playback/shared_engine.hpp"

namespace pellora::output {

class EngineFrameSource : public FrameSource {
 public:
  explicit EngineFrameSource(playback::SharedEngine& engine) : engine_(engine) {}

  double now() override;
  ArtNetRoutes artNetRoutes() override;
  PixelControllers pixelControllers() override;
  void frames(double time, UniverseFrames& frames) override;
  PixelFrames pixelFrames(double time) override;
  std::uint64_t lookChanges() override;
  void watchLook(std::function<void()> watcher) override { engine_.watchLook(std::move(watcher)); }

 private:
  struct Routes {
    std::shared_ptr<const json::Value> show;
    ArtNetRoutes artNet;
    PixelControllers controllers;
  };
  // Called with the engine locked, which also guards `routes_`.
  const Routes& routesOf(const playback::PlaybackEngine& engine);

  playback::SharedEngine& engine_;
  Routes routes_;
};

}  // namespace pellora::output
