/*
 * Runs EthernetTransport against real loopback sockets and checks the bytes that arrive. A
 * FakeSource supplies routes, controllers and levels, the transport sends from its own threads,
 * and Receivers collect the datagrams while the test runs the io_context. Nothing is received and
 * no posted status is delivered unless that loop runs, so the tests wait with runUntil or runFor
 * before they look. Once the transport has started, the source is changed only under its guard.
 * The last test uses a source that changes its look in the middle of a build, to check rebuilding.
 */
#include "output/ethernet_transport.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "output_test_support.hpp"

namespace pellora::output {
namespace {

using namespace std::chrono_literals;
using testing::FakeSource;
using testing::Receiver;
using testing::runFor;
using testing::runUntil;

// Different seeds shift the whole ramp, so levels of one universe can't pass for those of another.
UniverseLevels levelsOf(std::uint8_t seed) {
  UniverseLevels levels{};
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<std::uint8_t>(seed + i * 3);
  return levels;
}

// Without the i >> 9 term the pattern would repeat every 256 bytes, and blocks that far apart
// could change places unnoticed.
std::vector<std::uint8_t> bytesOf(std::size_t count, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 5 + (i >> 9));
  return bytes;
}

// Members are destroyed in reverse order, and each test's transport is a local that goes before
// them all, so the source, log and status list outlive its threads.
struct EthernetFixture : ::testing::Test {
  asio::io_context io;
  FakeSource source;
  Receiver artNet{io, "127.0.0.1"};
  Receiver ddp{io, "127.0.0.1"};
  std::vector<TransportStatus> reported;
  std::ostringstream log;

  // The receivers bind port 0 and get a free port from the system, so the transport has to be told
  // which ones they are.
  EthernetOptions options(double fps = 30) {
    EthernetOptions chosen;
    chosen.artNetPort = artNet.port();
    chosen.ddpPort = ddp.port();
    chosen.framesPerSecond = fps;
    return chosen;
  }
  std::unique_ptr<EthernetTransport> make(const EthernetOptions& chosen) {
    return std::make_unique<EthernetTransport>(
        io, source, [this](const TransportStatus& status) { reported.push_back(status); }, chosen, log);
  }
};

TEST_F(EthernetFixture, SendsExactArtDmxToEachRouteWithOneSequencePerFrame) {
  source.universes = {{1, levelsOf(10)}, {2, levelsOf(99)}, {3, levelsOf(7)}};  // 3 has no route
  // Listed in the opposite order to the universes: the first datagram must carry universe 2, which
  // shows that sending follows the routes.
  source.routes = {{2, "127.0.0.1", 0x0123}, {1, "127.0.0.1", 32767}};
  auto transport = make(options());
  transport->start();
  ASSERT_TRUE(runUntil(io, [&] { return artNet.datagrams.size() >= 2; }));

  const auto& first = artNet.datagrams[0];
  ASSERT_EQ(first.size(), 530u);
  // The port address goes low byte first, 0x0123 as 23 01, while the length 512 goes high byte
  // first as 02 00.
  const std::vector<std::uint8_t> header = {0x41, 0x72, 0x74, 0x2D, 0x4E, 0x65, 0x74, 0x00, 0x00,
                                            0x50, 0x00, 0x0E, 0x01, 0x00, 0x23, 0x01, 0x02, 0x00};
  EXPECT_EQ(std::vector<std::uint8_t>(first.begin(), first.begin() + 18), header);
  const auto two = levelsOf(99);
  EXPECT_TRUE(std::equal(two.begin(), two.end(), first.begin() + 18));

  const auto& second = artNet.datagrams[1];
  EXPECT_EQ(second[12], 1) << "both routes of a frame share its sequence";
  // 32767 is 0x7FFF, the highest 15-bit port address, so the bytes are FF 7F.
  EXPECT_EQ(second[14], 0xFF);
  EXPECT_EQ(second[15], 0x7F);
  const auto one = levelsOf(10);
  EXPECT_TRUE(std::equal(one.begin(), one.end(), second.begin() + 18));
  EXPECT_TRUE(ddp.datagrams.empty());
  ASSERT_TRUE(runUntil(io, [&] { return !reported.empty(); }));
  // Two routes went out, but a single status is expected: success is reported for the change of
  // state and not for each send.
  EXPECT_EQ(reported, (std::vector<TransportStatus>{{true, std::nullopt}}));
}

TEST_F(EthernetFixture, SequenceWrapsAfter255AndSurvivesStop) {
  source.universes = {{1, levelsOf(0)}};
  source.routes = {{1, "127.0.0.1", 0}};
  auto transport = make(options(1000));
  transport->start();
  ASSERT_TRUE(runUntil(io, [&] { return artNet.datagrams.size() >= 257; }));
  transport->stop();
  for (std::size_t i = 0; i < 257; ++i) {
    // The sequence skips 0: index 254 carries 255, index 255 carries 1 and index 256 carries 2.
    ASSERT_EQ(artNet.datagrams[i][12], i % 255 + 1) << "frame " << i + 1;
  }
  // The first wait drains datagrams that were already in the socket when stop returned; only then
  // is the count a fair baseline for the second wait.
  runFor(io, 20ms);  // nothing more arrives once stopped
  const std::size_t sent = artNet.datagrams.size();
  runFor(io, 20ms);
  EXPECT_EQ(artNet.datagrams.size(), sent);

  transport->start();
  ASSERT_TRUE(runUntil(io, [&] { return artNet.datagrams.size() > sent; }));
  EXPECT_EQ(artNet.datagrams[sent][12], (artNet.datagrams[sent - 1][12] % 255) + 1);
}

TEST_F(EthernetFixture, SendsEveryPixelOfEveryControllerWithItsOwnSequence) {
  if (testing::runningUnderWine()) GTEST_SKIP() << "Wine cannot give two loopback addresses one UDP port";
  Receiver second(io, "127.0.0.2", ddp.port());
  // 4096 RGBW pixels are 16,384 bytes, or 11 packets of 1440 and one of 544. 481 RGB pixels are
  // 1443 bytes, or one packet of 1440 and one of 3.
  const auto rgbw = bytesOf(4096 * 4, 1);
  const auto rgb = bytesOf(481 * 3, 2);
  source.controllers = {{"pixel-a", "127.0.0.1", 4, 4096}, {"pixel-b", "127.0.0.2", 3, 481}};
  source.pixels = {{"pixel-a", rgbw}, {"pixel-b", rgb}};
  auto transport = make(options(200));
  transport->start();
  // 12 packets a frame to the first controller, 2 to the second; wait for two frames of each.
  ASSERT_TRUE(runUntil(io, [&] { return ddp.datagrams.size() >= 24 && second.datagrams.size() >= 4; }));

  std::vector<std::uint8_t> joined;
  for (std::size_t i = 0; i < 12; ++i) {
    const auto& packet = ddp.datagrams[i];
    // Only the last packet of a frame has the lowest bit set.
    EXPECT_EQ(packet[0], i == 11 ? 0x41 : 0x40);
    EXPECT_EQ(packet[1], i + 1);
    EXPECT_EQ(packet[2], 0x1B);
    joined.insert(joined.end(), packet.begin() + 10, packet.end());
  }
  EXPECT_EQ(joined, rgbw);
  EXPECT_EQ(ddp.datagrams[12][1], 13) << "the next frame goes on counting";
  EXPECT_EQ(ddp.datagrams[15][1], 1) << "after 15 comes 1";
  EXPECT_EQ(second.datagrams[0][1], 1) << "each controller counts on its own";
  EXPECT_EQ(second.datagrams[2][1], 3);
  // The second packet's offset is 0x05A0, or 1440, and its length is 3: exactly the one pixel that
  // did not fit in the first.
  EXPECT_EQ(std::vector<std::uint8_t>(second.datagrams[1].begin(), second.datagrams[1].begin() + 10),
            (std::vector<std::uint8_t>{0x41, 0x02, 0x0B, 0x01, 0x00, 0x00, 0x05, 0xA0, 0x00, 0x03}));

  transport->stop();
  runFor(io, 10ms);
  const std::size_t before = second.datagrams.size();
  transport->start();
  ASSERT_TRUE(runUntil(io, [&] { return second.datagrams.size() > before; }));
  // Unlike the Art-Net sequence, which goes on across a stop.
  EXPECT_EQ(second.datagrams[before][1], 1) << "a new start restarts every controller at 1";
}

TEST_F(EthernetFixture, SendFailureIsReportedWithItsCodeAndRecovers) {
  // Port 0 is refused by the system for every Art-Net send, while DDP goes out normally.
  source.universes = {{1, levelsOf(0)}};
  source.routes = {{1, "127.0.0.1", 1}};
  source.controllers = {{"pixel-a", "127.0.0.1", 3, 10}};
  source.pixels = {{"pixel-a", bytesOf(30, 3)}};
  EthernetOptions chosen = options(100);
  chosen.artNetPort = 0;
  auto transport = make(chosen);
  transport->start();
  // Ten RGB pixels fit in one packet, so five datagrams mean five frames, each with a failed
  // Art-Net send. That gives a repeated report or log line time to show up.
  ASSERT_TRUE(runUntil(io, [&] { return ddp.datagrams.size() >= 5; }));
  EXPECT_EQ(transport->status(), (TransportStatus{false, "EINVAL"}));
  EXPECT_EQ(reported, (std::vector<TransportStatus>{{false, "EINVAL"}})) << "repeated failures report once";
  EXPECT_EQ(log.str(), "Ethernet output failed: EINVAL\n");

  {
    // The lock is confined to this block, because the transport's threads need the same mutex to
    // read the source.
    auto lock = source.guard();
    source.routes.clear();
  }  // the node "returns": every send of the next frame succeeds
  // The sender thread's status reaches the loop by post.
  ASSERT_TRUE(runUntil(io, [&] { return reported.back().transmitting; }));
  EXPECT_EQ(reported.back(), (TransportStatus{true, std::nullopt}));
  transport->stop();
  // The loop is not run after stop, so this status has to be reported within the call itself.
  EXPECT_EQ(reported.back(), (TransportStatus{false, std::nullopt}));
}

TEST_F(EthernetFixture, FrameFailureBecomesStatusAndTheTimerGoesOn) {
  source.universes = {{1, levelsOf(0)}};
  source.routes = {{1, "127.0.0.1", 1}};
  source.framesFailure = "The engine has no frame.";
  auto transport = make(options(100));
  transport->start();
  // A third call proves that the timer outlived the first two exceptions.
  ASSERT_TRUE(runUntil(io, [&] { return source.framesCalls() >= 3; }));
  EXPECT_EQ(transport->status(), (TransportStatus{false, "The engine has no frame."}));
  EXPECT_EQ(log.str(), "Ethernet output failed: The engine has no frame.\n");
  EXPECT_TRUE(artNet.datagrams.empty());

  {
    auto lock = source.guard();
    source.framesFailure.clear();
  }
  ASSERT_TRUE(runUntil(io, [&] { return !artNet.datagrams.empty() && transport->status().transmitting; }));
  // A route to a universe the frames lack is the same kind of failure.
  {
    auto lock = source.guard();
    source.routes = {{9, "127.0.0.1", 1}};
  }
  // The source itself doesn't throw here: the transport has to notice that universe 9 is absent
  // from the frames it was given.
  ASSERT_TRUE(runUntil(io, [&] { return !transport->status().transmitting; }));
  EXPECT_EQ(transport->status().error, "Universe 9 has no DMX frame.");
}

TEST_F(EthernetFixture, SubnetBroadcastAddressIsSent) {
  if (testing::runningUnderWine()) GTEST_SKIP() << "Wine cannot give two loopback addresses one UDP port";
  Receiver broadcast(io, "127.255.255.255", artNet.port());
  source.universes = {{1, levelsOf(5)}};
  source.routes = {{1, "127.255.255.255", 1}};
  auto transport = make(options());
  transport->start();
  ASSERT_TRUE(runUntil(io, [&] { return !broadcast.datagrams.empty() && !reported.empty(); }));
  EXPECT_EQ(broadcast.datagrams[0].size(), 530u);
  EXPECT_EQ(transport->status(), (TransportStatus{true, std::nullopt}));
}

TEST_F(EthernetFixture, StartingTwiceKeepsOneTimer) {
  source.universes = {{1, levelsOf(5)}};
  source.routes = {{1, "127.0.0.1", 1}};
  auto transport = make(options(20));
  transport->start();
  transport->start();
  runFor(io, 520ms);
  // One frame at once, then one every 50 ms: 11 in 520 ms (fewer on a busy machine), never two timers' worth.
  EXPECT_GE(artNet.datagrams.size(), 6u);
  // Two timers would send about 22 datagrams, well above this limit.
  EXPECT_LE(artNet.datagrams.size(), 12u);
}

}  // namespace
}  // namespace pellora::output

namespace pellora::output {
namespace {

// The look changes (a fire) right after the first builds, before their frame goes out, and the
// source says so as the engine does.
class FiredWhileWaiting : public FakeSource {
 public:
  // One change falls in the build of the first frame and one in the first build of the second;
  // later builds see a steady look.
  int changesLeft = 2;

  void frames(double time, UniverseFrames& built) override {
    // The base call comes first so that the caller gets the old look. It also locks the mutex
    // itself, which is not recursive, so it can't be made while guard() is held.
    FakeSource::frames(time, built);
    std::function<void()> watcher;
    {
      auto lock = guard();
      if (changesLeft > 0) {
        --changesLeft;
        ++changes_;
        universes = {{1, levelsOf(static_cast<std::uint8_t>(100 + changes_))}};
        watcher = watcher_;
      }
    }
    // Called on a copy and after the lock is released, since a watcher that asked for
    // lookChanges() would otherwise deadlock.
    if (watcher) watcher();
  }
  std::uint64_t lookChanges() override {
    auto lock = guard();
    return changes_;
  }
  void watchLook(std::function<void()> watcher) override {
    auto lock = guard();
    watcher_ = std::move(watcher);
  }

 private:
  std::uint64_t changes_ = 0;
  std::function<void()> watcher_;
};

TEST(EthernetRebuild, AFrameBuiltBeforeAChangeIsBuiltAgainWithSequencesUnbroken) {
  asio::io_context io;
  Receiver artNet(io, "127.0.0.1");
  Receiver ddp(io, "127.0.0.1");
  FiredWhileWaiting source;
  source.universes = {{1, levelsOf(1)}};
  source.routes = {{1, "127.0.0.1", 0}};
  source.controllers = {{"pixel-a", "127.0.0.1", 4, 4096}};
  source.pixels = {{"pixel-a", bytesOf(4096 * 4, 3)}};
  EthernetOptions options;
  options.artNetPort = artNet.port();
  options.ddpPort = ddp.port();
  EthernetTransport transport(io, source, nullptr, options);
  transport.start();
  ASSERT_TRUE(runUntil(io, [&] { return artNet.datagrams.size() >= 3 && ddp.datagrams.size() >= 36; }));
  transport.stop();

  // The first frame is due at once: its change came too late to be built in and shows from the next
  // frame on. That next frame, changed again while it waited for its slot, went out built again with
  // the newest look, and the Art-Net and DDP sequences run on without a gap.
  const auto latest = levelsOf(102);
  // The changes set seeds 101 and 102. Frame 0 shows seed 1; the build with 101 is replaced before
  // it is sent, so 101 must not appear.
  for (std::size_t frame = 0; frame < 3; ++frame) {
    const auto& packet = artNet.datagrams[frame];
    EXPECT_EQ(packet[12], frame + 1) << "one Art-Net sequence number per frame sent";
    const auto expected = frame == 0 ? levelsOf(1) : latest;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), packet.begin() + 18)) << "frame " << frame;
  }
  // Each frame takes 12 numbers. If the discarded build had used up its own, packet 12 would carry
  // 10 instead of 13.
  for (std::size_t i = 0; i < 36; ++i) EXPECT_EQ(ddp.datagrams[i][1], i % 15 + 1) << "DDP packet " << i;
}

}  // namespace
}  // namespace pellora::output
