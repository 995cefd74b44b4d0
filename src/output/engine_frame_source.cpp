#include "output/engine_frame_source.hpp"

namespace pellora::output {

double EngineFrameSource::now() {
  return engine_.lock()->now();
}

const EngineFrameSource::Routes& EngineFrameSource::routesOf(const playback::PlaybackEngine& engine) {
  if (routes_.show != engine.showDocument()) {
    routes_.show = engine.showDocument();
    auto artNet = artNetRoutesOf(engine.show());
    auto controllers = pixelControllersOf(engine.show());
    // An edit that leaves the lists as they were keeps them, and the transports' addresses with them.
    if (!routes_.artNet || *routes_.artNet != artNet) {
      routes_.artNet = std::make_shared<const std::vector<ArtNetRoute>>(std::move(artNet));
    }
    if (!routes_.controllers || *routes_.controllers != controllers) {
      routes_.controllers = std::make_shared<const std::vector<PixelController>>(std::move(controllers));
    }
  }
  return routes_;
}

ArtNetRoutes EngineFrameSource::artNetRoutes() {
  auto engine = engine_.lock();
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
