#include "output/engine_frame_source.hpp"

namespace pellora::output {

double EngineFrameSource::now() {
  return engine_.lock()->now();
}

const EngineFrameSource::Routes& EngineFrameSource::routesOf(const playback::PlaybackEngine& engine) {
  if (routes_.show != engine.showDocument()) {
    routes_.show = engine.showDocument();
    routes_.artNet = artNetRoutesOf(engine.show());
    routes_.controllers = pixelControllersOf(engine.show());
  }
  return routes_;
}

std::vector<ArtNetRoute> EngineFrameSource::artNetRoutes() {
  auto engine = engine_.lock();
  return routesOf(*engine).artNet;
}

std::vector<PixelController> EngineFrameSource::pixelControllers() {
  auto engine = engine_.lock();
  return routesOf(*engine).controllers;
}

UniverseFrames EngineFrameSource::frames(double time) {
  return engine_.lock()->frames(time);
}

std::uint64_t EngineFrameSource::lookChanges() {
  return engine_.lock()->lookChanges();
}

PixelFrames EngineFrameSource::pixelFrames(double time) {
  return engine_.lock()->pixelFrames(time);
}

}  // namespace pellora::output
