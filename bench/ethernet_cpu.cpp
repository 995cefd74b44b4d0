// CPU of the Ethernet sender on a desktop console's own workload: 32 universes of 512 dimmer channels
// (512 fixtures of 32 dimmers, the fixture limit), unicast Art-Net to one node, 30 frames a second,
// a 60-second fade running. Prints the CPU of the whole process per frame and as a share of one core,
// and separately the engine's frame build and the sender alone (frames given ready-made), so the
// kernel's and the sender's share can be told from the engine's.
//
//   ethernet_cpu [--seconds=4] [--rounds=5]
//
// The node is first a socket on 127.0.0.1 that nobody reads. On loopback the kernel does the
// receiving side's work in the sender's process too, so the whole frame is then measured once more
// through a network interface: a TUN device in a private network namespace (this needs root) that
// nobody reads, so that the kernel hands each datagram to the device and the device drops it, much as
// a network card would send it off. The run ends by itself.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "output/engine_frame_source.hpp"
#include "output/ethernet_transport.hpp"
#include "playback/shared_engine.hpp"
#include "show/show_document.hpp"

namespace {

using namespace pellora;
using namespace pellora::bench;
using Clock = std::chrono::steady_clock;

constexpr int kUniverses = 32;
constexpr int kDimmersPerFixture = 32;
constexpr int kFixturesPerUniverse = 512 / kDimmersPerFixture;

json::Value dimmerShow(const std::string& host) {
  json::Object show = show::emptyShow().as_object();
  json::Array universes;
  json::Array routes;
  for (int u = 1; u <= kUniverses; ++u) {
    universes.push_back(json::Object{{"id", u}, {"name", "U" + std::to_string(u)}});
    routes.push_back(json::Object{{"universe", u}, {"host", host}, {"portAddress", u - 1}});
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

// Moves this thread into a network namespace of its own with a TUN interface 10.77.0.1/24 that is up.
// Returns the device's descriptor, which must stay open while datagrams go to kInterfaceNode, or
// nullopt with the reason.
constexpr const char* kInterfaceNode = "10.77.0.2";

std::optional<int> openInterface(std::string& why) {
  if (unshare(CLONE_NEWNET) != 0) {
    why = std::string("no network namespace of our own: ") + std::strerror(errno);
    return std::nullopt;
  }
  const int tun = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(request.ifr_name, "bench0", IFNAMSIZ - 1);
  if (tun < 0 || ioctl(tun, TUNSETIFF, &request) != 0) {
    why = std::string("no TUN device: ") + std::strerror(errno);
    return std::nullopt;
  }
  // Checksums left to the "card", as a real one takes them.
  ioctl(tun, TUNSETOFFLOAD, TUN_F_CSUM);
  const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq setting{};
  std::strncpy(setting.ifr_name, "bench0", IFNAMSIZ - 1);
  auto* address = reinterpret_cast<sockaddr_in*>(&setting.ifr_addr);
  address->sin_family = AF_INET;
  inet_pton(AF_INET, "10.77.0.1", &address->sin_addr);
  bool ready = ioctl(control, SIOCSIFADDR, &setting) == 0;
  inet_pton(AF_INET, "255.255.255.0", &address->sin_addr);
  ready = ready && ioctl(control, SIOCSIFNETMASK, &setting) == 0;
  ready = ready && ioctl(control, SIOCGIFFLAGS, &setting) == 0;
  setting.ifr_flags = static_cast<short>(setting.ifr_flags | IFF_UP | IFF_RUNNING);
  ready = ready && ioctl(control, SIOCSIFFLAGS, &setting) == 0;
  close(control);
  if (!ready) {
    why = std::string("could not bring the TUN interface up: ") + std::strerror(errno);
    return std::nullopt;
  }
  return tun;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = flag(argc, argv, "seconds", 4);
  const int rounds = std::max(1, flag(argc, argv, "rounds", 5));

  // A receiver that never reads: datagrams past its buffer are dropped by the kernel.
  const int sink = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  bind(sink, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(sink, reinterpret_cast<sockaddr*>(&address), &length);
  const std::uint16_t port = ntohs(address.sin_port);

  playback::SharedEngine engine(dimmerShow("127.0.0.1"), playback::EngineOptions{});
  engine.lock()->fire("dark");
  engine.lock()->fire("full");
  output::EngineFrameSource source(engine);

  // The engine's part alone: one frame of levels for every universe, mid-fade.
  std::vector<double> builds;
  for (int i = 0; i < 300; ++i) {
    output::UniverseFrames frames;
    const auto begin = Clock::now();
    {
      auto locked = engine.lock();
      locked->frames(locked->now(), frames);
    }
    builds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  std::sort(builds.begin(), builds.end());

  // Two statements: the engine's lock must be let go before the source takes it again.
  auto routes = source.artNetRoutes();
  auto readyFrames = engine.lock()->frames();
  ReadyFrames ready(std::move(routes), std::move(readyFrames));
  // No routes: the sender wakes on the same grid and sends nothing. What a thread costs here only to
  // wake 30 times a second, the floor under the figures above it.
  ReadyFrames nothing(std::make_shared<const std::vector<output::ArtNetRoute>>(), {});

  struct Variant {
    std::string name;
    output::FrameSource* source;
    std::uint16_t port;
    int network;  // the network namespace to send from
    std::vector<double> perFrame;
  };
  const int home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  std::vector<Variant> variants = {
      {"whole frame (engine + sender + kernel), loopback", &source, port, home, {}},
      {"sender + kernel (frames ready-made), loopback   ", &ready, port, home, {}},
      {"sender with nothing to send (the wake-ups alone) ", &nothing, port, home, {}},
  };
  std::string why;
  std::optional<playback::SharedEngine> remote;
  std::optional<output::EngineFrameSource> remoteSource;
  const auto tun = openInterface(why);
  if (tun) {
    remote.emplace(dimmerShow(kInterfaceNode), playback::EngineOptions{});
    remote->lock()->fire("dark");
    remote->lock()->fire("full");
    remoteSource.emplace(*remote);
    variants.push_back({"whole frame (engine + sender + kernel), network interface",
                        &*remoteSource,
                        output::kArtNetPort,
                        open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC),
                        {}});
  }
  // The machine's own noise is large next to these figures: the variants take turns, round after
  // round, and both the median and the lowest round are printed.
  for (int round = 0; round < rounds; ++round) {
    for (Variant& variant : variants) {
      setns(variant.network, CLONE_NEWNET);
      variant.perFrame.push_back(cpuPerFrame(*variant.source, variant.port, seconds));
    }
  }

  std::printf(
      "ethernet cpu: %d universes of 512 dimmers, unicast, 30 Hz, fade running, %d rounds of %d s "
      "(load average %s)\n",
      kUniverses, rounds, seconds, loadAverage().c_str());
  for (Variant& variant : variants) {
    std::sort(variant.perFrame.begin(), variant.perFrame.end());
    const double median = variant.perFrame[variant.perFrame.size() / 2];
    std::printf("  %s: median %.3f ms a frame (%.2f%% of one core), lowest %.3f ms\n", variant.name.c_str(),
                median, median * 30 / 10, variant.perFrame.front());
  }
  if (!tun) std::printf("  whole frame through a network interface: not measured (%s)\n", why.c_str());
  std::printf("  engine frame build alone: p50 %.3f ms, p99 %.3f ms\n", builds[builds.size() / 2],
              builds[builds.size() * 99 / 100]);
  if (tun) close(*tun);
  close(sink);
  return 0;
}
