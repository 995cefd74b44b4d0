/*
 * Passes each call on to the engine under a lock held for that call alone, so the show may change
 * between two calls.
 */
#include "output/engine_frame_source.hpp"

namespace pellora::output {

double EngineFrameSource::now() {
  return engine_.lock()->now();
}

const EngineFrameSource::Routes& EngineFrameSource::routesOf(const playback::PlaybackEngine& engine) {
  // Compares pointers, not contents; the kept pointer also holds the old document alive, so a new
  // one cannot reuse its address.
  if (routes_.show != engine.showDocument()) {
    routes_.show = engine.showDocument();
    routes_.artNet = std::make_shared<const std::vector<ArtNetRoute>>(artNetRoutesOf(engine.show()));
    routes_.controllers =
        std::make_shared<const std::vector<PixelController>>(pixelControllersOf(engine.show()));
  }
  return routes_;
}

ArtNetRoutes EngineFrameSource::artNetRoutes() {
  auto engine = engine_.lock();
  // The list pointer is copied out before the lock goes, so a later show change cannot touch the
  // caller's list.
  return routesOf(*engine).artNet;
}

PixelControllers EngineFrameSource::pixelControllers() {
  auto engine = engine_.lock();
  return routesOf(*engine).controllers;
}

void EngineFrameSource::frames(double time, UniverseFrames& frames) {
  engine_.lock()->frames(time, frames);
}

std::uint64_t EngineFrameSource::lookChanges() {
  return engine_.lock()->lookChanges();
}

PixelFrames EngineFrameSource::pixelFrames(double time) {
  return engine_.lock()->pixelFrames(time);
}

}  // namespace pellora::output
