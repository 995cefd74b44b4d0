// What the transports read from the playback engine, and the status they report. The transports
// never write into the engine; they ask for the current time and the frames at that time, and the
// route and controller lists every frame (the source may keep them between show changes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "playback/frames.hpp"

namespace pellora::output {

// The engine's own frame types: frames pass from playback to the transports unchanged.
using playback::kUniverseSlots;
using playback::PixelFrames;
using playback::UniverseFrames;
using playback::UniverseLevels;

struct ArtNetRoute {
  int universe = 0;
  std::string host;
  int portAddress = 0;
  bool operator==(const ArtNetRoute&) const = default;
};

struct PixelController {
  std::string id;
  std::string host;
  int bytesPerPixel = 3;  // "RGB" 3, "RGBW" 4
  int count = 0;
  bool operator==(const PixelController&) const = default;
};

struct UsbOutputSetting {
  std::string path;
  int universe = 0;
};

using ArtNetRoutes = std::shared_ptr<const std::vector<ArtNetRoute>>;
using PixelControllers = std::shared_ptr<const std::vector<PixelController>>;

// The engine as the transports see it. Called from the transports' own threads, so an implementation
// must be safe to use from any thread.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual double now() = 0;  // milliseconds
  // Never null. The same pointer as last time means the same list, so that a transport compares
  // lists (and works out addresses) only when the pointer changes.
  virtual ArtNetRoutes artNetRoutes() = 0;
  virtual PixelControllers pixelControllers() = 0;
  // Every universe's frame at `time`, written over `frames`; a source reuses its buffers where it can,
  // so that a frame allocates nothing.
  virtual void frames(double time, UniverseFrames& frames) = 0;
  virtual PixelFrames pixelFrames(double time) = 0;
  // Changes whenever something may have changed the look; a source that cannot tell keeps it at 0.
  virtual std::uint64_t lookChanges() { return 0; }
  // Has `watcher` called (from any thread, quickly) after the look may have changed; a source that
  // cannot tell never calls it. An empty function removes it.
  virtual void watchLook(std::function<void()> /*watcher*/) {}
};

// {transmitting, error}; error is the system's code ("EHOSTUNREACH") or a sentence.
struct TransportStatus {
  bool transmitting = false;
  std::optional<std::string> error;
  bool operator==(const TransportStatus&) const = default;
};

// {"transmitting": ..., "error": ... or null}
json::Object statusJson(const TransportStatus& status);

using StatusCallback = std::function<void(const TransportStatus&)>;

// The output settings of a validated show document, as the transports take them.
std::vector<ArtNetRoute> artNetRoutesOf(const json::Value& show);
std::vector<PixelController> pixelControllersOf(const json::Value& show);
std::optional<UsbOutputSetting> usbOutputOf(const json::Value& show);

}  // namespace pellora::output
