// CPU of the Ethernet sender on a desktop console's own workload: 32 universes of 512 dimmer channels
// (512 fixtures of 32 dimmers, the fixture limit), unicast Art-Net to loopback, 30 frames a second,
// a 60-second fade running. Prints the CPU of the whole process per frame and as a share of one core,
// and separately the engine's frame build and the sender alone (frames given ready-made), so the
// kernel's and the sender's share can be told from the engine's.
//
//   ethernet_cpu [--seconds=10]
//
// Every datagram goes to a socket on 127.0.0.1 that nobody reads; the run ends by itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "output/engine_frame_source.hpp"
#include "output/ethernet_transport.hpp"
#include "playback/shared_engine.hpp"
#include "show/show_document.hpp"

namespace {

using namespace pellora;
using Clock = std::chrono::steady_clock;

constexpr int kUniverses = 32;
constexpr int kDimmersPerFixture = 32;
constexpr int kFixturesPerUniverse = 512 / kDimmersPerFixture;

json::Value dimmerShow() {
  json::Object show = show::emptyShow().as_object();
  json::Array universes;
  json::Array routes;
  for (int u = 1; u <= kUniverses; ++u) {
    universes.push_back(json::Object{{"id", u}, {"name", "U" + std::to_string(u)}});
    routes.push_back(json::Object{{"universe", u}, {"host", "127.0.0.1"}, {"portAddress", u - 1}});
  }
  show["universes"] = std::move(universes);
  show["outputs"] = std::move(routes);
  json::Array channels;
  for (int c = 0; c < kDimmersPerFixture; ++c) {
    channels.push_back(
        json::Object{{"name", "Dimmer " + std::to_string(c + 1)}, {"role", "intensity"}, {"default", 0}});
  }
  show["profiles"] = json::Array{json::Object{{"id", "pack"},
                                              {"name", "Dimmer pack"},
                                              {"mode", "32 ch"},
                                              {"manufacturer", "Bench"},
                                              {"type", "dimmer"},
                                              {"channels", std::move(channels)}}};
  json::Array fixtures;
  json::Object dark;
  json::Object full;
  for (int u = 1; u <= kUniverses; ++u) {
    for (int f = 0; f < kFixturesPerUniverse; ++f) {
      const std::string id = "pack-" + std::to_string(u) + "-" + std::to_string(f);
      fixtures.push_back(json::Object{{"id", id},
                                      {"name", "Pack " + std::to_string(u) + "." + std::to_string(f + 1)},
                                      {"profileId", "pack"},
                                      {"universe", u},
                                      {"address", f * kDimmersPerFixture + 1}});
      json::Array off;
      json::Array on;
      for (int c = 0; c < kDimmersPerFixture; ++c) {
        off.push_back(0);
        on.push_back(255 - c);
      }
      dark[id] = std::move(off);
      full[id] = std::move(on);
    }
  }
  show["fixtures"] = std::move(fixtures);
  show["scenes"] = json::Array{
      json::Object{
          {"id", "dark"}, {"name", "Dark"}, {"color", "blue"}, {"fade", 0}, {"values", std::move(dark)}},
      json::Object{
          {"id", "full"}, {"name", "Full"}, {"color", "amber"}, {"fade", 60}, {"values", std::move(full)}}};
  return show;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

int flag(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--" + name + "=")) return std::stoi(arg.substr(name.size() + 3));
  }
  return fallback;
}

// Frames built once, for the sender alone.
class ReadyFrames : public output::FrameSource {
 public:
  ReadyFrames(output::ArtNetRoutes routes, output::UniverseFrames frames)
      : routes_(std::move(routes)), frames_(std::move(frames)) {}
  double now() override { return 0; }
  output::ArtNetRoutes artNetRoutes() override { return routes_; }
  output::PixelControllers pixelControllers() override { return controllers_; }
  void frames(double, output::UniverseFrames& frames) override {
    if (frames.empty()) frames = frames_;  // the sender keeps them from frame to frame
  }
  output::PixelFrames pixelFrames(double) override { return {}; }

 private:
  output::ArtNetRoutes routes_;
  output::PixelControllers controllers_ = std::make_shared<const std::vector<output::PixelController>>();
  output::UniverseFrames frames_;
};

// Runs the transport for `seconds` and returns the process CPU per frame, in ms.
double cpuPerFrame(output::FrameSource& source, std::uint16_t port, int seconds) {
  boost::asio::io_context io;
  output::EthernetOptions options;
  options.artNetPort = port;
  options.framesPerSecond = 30;
  output::EthernetTransport transport(io, source, nullptr, options);
  transport.start();
  // The first second (the thread starting, the first buffers and pages) is left out.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double before = cpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double used = cpuSeconds() - before;
  transport.stop();
  return used * 1000 / (seconds * 30.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = flag(argc, argv, "seconds", 10);

  // A receiver that never reads: datagrams past its buffer are dropped by the kernel.
  const int sink = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  bind(sink, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(sink, reinterpret_cast<sockaddr*>(&address), &length);
  const std::uint16_t port = ntohs(address.sin_port);

  playback::SharedEngine engine(dimmerShow(), playback::EngineOptions{});
  engine.lock()->fire("dark");
  engine.lock()->fire("full");
  output::EngineFrameSource source(engine);

  // The engine's part alone: one frame of levels for every universe, mid-fade.
  std::vector<double> builds;
  for (int i = 0; i < 300; ++i) {
    const auto begin = Clock::now();
    const auto frames = engine.lock()->frames();
    builds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  std::sort(builds.begin(), builds.end());

  const double whole = cpuPerFrame(source, port, seconds);
  // Two statements: the engine's lock must be let go before the source takes it again.
  auto routes = source.artNetRoutes();
  auto readyFrames = engine.lock()->frames();
  ReadyFrames ready(std::move(routes), std::move(readyFrames));
  const double senderOnly = cpuPerFrame(ready, port, seconds);

  std::printf(
      "ethernet cpu: %d universes of 512 dimmers, unicast, 30 Hz, fade running, %d s a run "
      "(load average %s)\n",
      kUniverses, seconds, loadAverage().c_str());
  std::printf("  whole frame (engine + sender + kernel): %.3f ms a frame, %.2f%% of one core\n", whole,
              whole * 30 / 10);
  std::printf("  sender + kernel (frames ready-made):    %.3f ms a frame, %.2f%% of one core\n", senderOnly,
              senderOnly * 30 / 10);
  std::printf("  engine frame build alone: p50 %.3f ms, p99 %.3f ms\n", builds[builds.size() / 2],
              builds[builds.size() * 99 / 100]);
  close(sink);
  return 0;
}
