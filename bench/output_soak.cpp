// Ethernet output at the show's worst case, on loopback: 32 Art-Net routes and 16 pixel controllers
// of 4096 RGBW pixels (224 datagrams, about 290 KB, every frame). Receivers on their own thread note
// when each frame arrives; the soak prints the inter-frame interval (p50, p99, max), the packets
// lost and how often the status changed after the first "transmitting".
//
//   output_soak [--seconds=60] [Google Benchmark flags]
//
// Everything is sent to 127.0.0.0/8 only. The packet builders are timed separately.
#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "output/art_net.hpp"
#include "output/ddp.hpp"
#include "output/ethernet_transport.hpp"

namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;
using namespace pellora::output;
using namespace pellora::bench;

double soakSeconds = 60;

constexpr int kRoutes = 32;
constexpr int kControllers = 16;
constexpr int kPixels = 4096;
constexpr std::size_t kPacketsPerFrame = kRoutes + kControllers * 12;

// Levels that change every frame, as a running chase would.
class SoakSource : public FrameSource {
 public:
  std::atomic<long> framesBuilt{0};

  SoakSource() {
    for (int u = 1; u <= kRoutes; ++u) routes_.push_back({u, "127.0.0.1", u - 1});
    for (int c = 0; c < kControllers; ++c) {
      controllers_.push_back({"pixel-" + std::to_string(c), "127.0.1." + std::to_string(c + 1), 4, kPixels});
    }
  }
  double now() override {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
  }
  ArtNetRoutes artNetRoutes() override { return std::make_shared<const std::vector<ArtNetRoute>>(routes_); }
  PixelControllers pixelControllers() override {
    return std::make_shared<const std::vector<PixelController>>(controllers_);
  }
  void frames(double, UniverseFrames& frames) override {
    ++framesBuilt;
    for (int u = 1; u <= kRoutes; ++u) {
      UniverseLevels& levels = frames[u];
      for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::uint8_t>(i + u + framesBuilt);
    }
  }
  PixelFrames pixelFrames(double) override {
    PixelFrames pixels;
    for (const auto& controller : controllers_) {
      auto& bytes = pixels[controller.id];
      bytes.resize(kPixels * 4);
      std::fill(bytes.begin(), bytes.end(), static_cast<std::uint8_t>(framesBuilt));
    }
    return pixels;
  }

 private:
  std::vector<ArtNetRoute> routes_;
  std::vector<PixelController> controllers_;
};

// The receiving side, on its own thread and loop, like a node elsewhere on the network.
class Receivers {
 public:
  explicit Receivers(asio::io_context& io) {
    sockets_.emplace_back(
        std::make_unique<udp::socket>(io, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)));
    artNetPort = sockets_.back()->local_endpoint().port();
    for (int c = 0; c < kControllers; ++c) {
      const auto address = asio::ip::make_address_v4("127.0.1." + std::to_string(c + 1));
      sockets_.emplace_back(std::make_unique<udp::socket>(io, udp::endpoint(address, ddpPort)));
      if (c == 0) ddpPort = sockets_.back()->local_endpoint().port();
    }
    for (auto& socket : sockets_) {
      boost::system::error_code ignored;
      socket->set_option(asio::socket_base::receive_buffer_size(4 << 20), ignored);
    }
    buffers_.resize(sockets_.size());
    for (std::size_t i = 0; i < sockets_.size(); ++i) receive(i);
  }

  std::uint16_t artNetPort = 0;
  std::uint16_t ddpPort = 0;
  long packets = 0;
  std::vector<double> intervals;  // ms between the first ArtDmx of consecutive frames

 private:
  void receive(std::size_t i) {
    sockets_[i]->async_receive(
        asio::buffer(buffers_[i]), [this, i](const boost::system::error_code& error, std::size_t size) {
          if (error) return;
          ++packets;
          if (i == 0 && size == kArtDmxSize) {
            const std::uint8_t sequence = buffers_[i][12];
            if (sequence != lastSequence_) {
              const auto now = Clock::now();
              if (lastSequence_ != 0)
                intervals.push_back(std::chrono::duration<double, std::milli>(now - lastFrame_).count());
              lastSequence_ = sequence;
              lastFrame_ = now;
            }
          }
          receive(i);
        });
  }

  std::vector<std::unique_ptr<udp::socket>> sockets_;
  std::vector<std::array<std::uint8_t, 2048>> buffers_;
  std::uint8_t lastSequence_ = 0;
  Clock::time_point lastFrame_;
};

void BM_OutputSoak(benchmark::State& state) {
  for (auto _ : state) {
    asio::io_context receiveLoop;
    Receivers receivers(receiveLoop);
    auto receiveWork = asio::make_work_guard(receiveLoop);
    std::thread receiving([&] { receiveLoop.run(); });

    asio::io_context loop;
    SoakSource source;
    long statusChanges = 0;
    bool everTransmitting = false;
    EthernetOptions options;
    options.artNetPort = receivers.artNetPort;
    options.ddpPort = receivers.ddpPort;
    EthernetTransport transport(
        loop, source,
        [&](const TransportStatus& status) {
          // The first change to transmitting is the start; anything after it is a flip.
          if (everTransmitting || !status.transmitting) ++statusChanges;
          everTransmitting = everTransmitting || status.transmitting;
        },
        options);

    transport.start();
    auto work = asio::make_work_guard(loop);  // the loop waits out the soak even with nothing to do
    loop.run_for(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(soakSeconds)));
    const long frames = source.framesBuilt;
    transport.stop();
    --statusChanges;  // the stop itself
    loop.run_for(std::chrono::milliseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    receiveWork.reset();
    receiveLoop.stop();
    receiving.join();

    // The sender builds each frame as soon as the one before has gone: the last one built waits for
    // its slot when the transport stops, and never goes out.
    const long expected = std::max(0L, frames - 1) * static_cast<long>(kPacketsPerFrame);
    const long lost = std::max(0L, expected - receivers.packets);
    const double p50 = percentile(receivers.intervals, 0.50);
    const double p99 = percentile(receivers.intervals, 0.99);
    const double max = receivers.intervals.empty()
                           ? 0
                           : *std::max_element(receivers.intervals.begin(), receivers.intervals.end());
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["interval_p50_ms"] = p50;
    state.counters["interval_p99_ms"] = p99;
    state.counters["interval_max_ms"] = max;
    state.counters["packets_lost"] = static_cast<double>(lost);
    state.counters["status_flips"] = static_cast<double>(statusChanges);
    std::printf(
        "output soak: %.0f s, %ld frames of %zu datagrams; inter-frame interval p50 %.2f ms, p99 %.2f ms, "
        "max %.2f ms; "
        "packets lost %ld of %ld; status flips %ld\n",
        soakSeconds, frames, kPacketsPerFrame, p50, p99, max, lost, expected, statusChanges);
  }
}
BENCHMARK(BM_OutputSoak)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_BuildArtDmx(benchmark::State& state) {
  UniverseLevels levels{};
  std::uint8_t sequence = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(buildArtDmx(0x0123, ++sequence, levels));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildArtDmx);

void BM_BuildDdpFullController(benchmark::State& state) {
  const std::vector<std::uint8_t> buffer(kPixels * 4, 0x80);
  int sequence = 0;
  for (auto _ : state) {
    auto packets = buildDdpPackets(buffer, 4, sequence);
    sequence = packets.lastSequence;
    benchmark::DoNotOptimize(packets);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}
BENCHMARK(BM_BuildDdpFullController);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
      soakSeconds = std::max(0.1, std::atof(argv[i] + 10));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
