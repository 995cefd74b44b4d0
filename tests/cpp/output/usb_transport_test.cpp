/*
 * Drives UsbTransport against in-memory serial ports that log what is done to them with a
 * timestamp, and once against a real pseudo-terminal. The stream works on a thread of its own
 * while the test pumps the io_context, so the fake ports and the test meet in a mutex-guarded
 * Recorder. A test sets failure switches on the recorder, facility or source, runs the start and
 * stop coroutines to their end, and then checks the order of events, the gaps between them, the
 * reported statuses and the log text. A transport has to be made before it can be started, and it
 * refers to the loop, the source and the log throughout its life.
 */
#include "output/usb_transport.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
#endif
#include <boost/asio/co_spawn.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/errors.hpp"
#include "output_test_support.hpp"

namespace pellora::output {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::FakeSource;
using testing::runFor;
using testing::runUntil;

struct Event {
  std::string what;  // "break", "mark", "write", "drain", "close"
  Clock::time_point at;
  std::vector<std::uint8_t> bytes;
  // True when either RTS or DTR was on; one flag is enough because the tests want both off.
  bool modemLinesOn = false;
};

// Everything the fake ports do, shared with the test; behaviour switches are set by the test.
struct Recorder {
  // Guards the events and, inside the port calls, the switches too. A hanging drain waits on it,
  // which frees it for the other calls meanwhile.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Event> events;
  // Counts down with each accepted write and then stays at 0, so 3 lets three writes through and
  // fails every later one until the test sets it again. At -1 no write fails.
  int writesBeforeFailure = -1;  // the write after this many fails like an unplugged adapter
  bool drainHangs = false;       // drain blocks (ignoring its limit) until released
  bool released = false;
  std::string lineFailure;  // when set, the first line change fails with it

  // Wakes the waiters as well, because a test may be waiting for a particular event such as the
  // final close.
  void add(Event event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    changed.notify_all();
  }
  // Returns a copy, so the caller can walk the events while the stream goes on adding more.
  std::vector<Event> snapshot() {
    std::lock_guard lock(mutex);
    return events;
  }
  std::size_t count(const std::string& what) {
    std::lock_guard lock(mutex);
    return std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.what == what; });
  }
  // The flag changes under the mutex, so a drain that has just checked it cannot miss the wake-up
  // and sleep on.
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// Shares ownership of the recorder, so a port still held by an abandoned stream has somewhere
// valid to record its last events.
class FakePort : public platform::SerialPort {
 public:
  explicit FakePort(std::shared_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}
  void setLineState(const platform::SerialLineState& state) override {
    {
      // This lock must end before add() below, which takes the same non-recursive mutex. A change
      // that fails throws before anything is recorded, so it leaves no event.
      std::lock_guard lock(recorder_->mutex);
      if (!recorder_->lineFailure.empty()) throw platform::SerialError(recorder_->lineFailure);
    }
    recorder_->add({state.breakOn ? "break" : "mark", Clock::now(), {}, state.rts || state.dtr});
  }
  void write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
    {
      std::lock_guard lock(recorder_->mutex);
      // Checked before the countdown: with the counter at 1 this write passes and leaves 0, and
      // the next one throws without leaving an event.
      if (recorder_->writesBeforeFailure == 0) throw platform::SerialError("Input/output error");
      if (recorder_->writesBeforeFailure > 0) --recorder_->writesBeforeFailure;
    }
    recorder_->add({"write", Clock::now(), {bytes.begin(), bytes.end()}});
  }
  void drain(std::chrono::milliseconds) override {
    // Recorded before blocking, so a test that sees a "drain" event knows the stream has reached
    // the drain.
    recorder_->add({"drain", Clock::now(), {}});
    std::unique_lock lock(recorder_->mutex);
    recorder_->changed.wait(lock, [&] { return !recorder_->drainHangs || recorder_->released; });
  }
  void close() override { recorder_->add({"close", Clock::now(), {}}); }

 private:
  std::shared_ptr<Recorder> recorder_;
};

// Gives every port it opens the same recorder, so the events of successive ports form one
// sequence.
class FakeFacility : public platform::SerialFacility {
 public:
  std::vector<platform::SerialPortInfo> ports;
  std::string openFailure;
  bool unavailable = false;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

  std::vector<platform::SerialPortInfo> listPorts() override {
    if (unavailable) throw platform::SerialUnavailable(platform::kSerialUnavailable);
    return ports;
  }
  // Ignores the path, so a "not found" failure can only come from the transport's own look at the
  // listed ports.
  std::unique_ptr<platform::SerialPort> open(const std::string&) override {
    if (!openFailure.empty()) throw platform::SerialError(openFailure);
    return std::make_unique<FakePort>(recorder);
  }
};

// Gives neighbouring channels different values, so a frame shifted by one byte would not match.
// Values wrap at 256: with seed 100, index 155 holds 255 and index 156 holds 0.
UniverseLevels levelsOf(std::uint8_t seed) {
  UniverseLevels levels{};
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<std::uint8_t>(seed + i);
  return levels;
}

struct UsbFixture : ::testing::Test {
  asio::io_context io;
  FakeSource source;
  std::shared_ptr<FakeFacility> facility = std::make_shared<FakeFacility>();
  std::vector<TransportStatus> reported;
  std::ostringstream log;
  // Declared last so that it is destroyed first, while the loop, source, status list and log it
  // refers to still exist.
  std::unique_ptr<UsbTransport> transport;

  UsbFixture() {
    facility->ports = {{"/dev/ttyUSB0", "FTDI", "0403"}};
    // The two universes differ in content and start() picks 2 by default, so sending the wrong
    // universe would show in the bytes.
    source.universes = {{1, levelsOf(0)}, {2, levelsOf(100)}};
  }
  void make(UsbOptions options = {}) {
    transport = std::make_unique<UsbTransport>(
        io, source, [this](const TransportStatus& status) { reported.push_back(status); }, facility, options,
        log);
  }
  // Runs a transport operation on the loop to its end; returns its failure message, or "" on success.
  std::string run(asio::awaitable<void> operation, std::chrono::milliseconds limit = 10s) {
    bool done = false;
    std::string failure;
    asio::co_spawn(io, std::move(operation), [&](std::exception_ptr error) {
      done = true;
      try {
        // The message inside an exception_ptr can only be reached by throwing it again.
        if (error) std::rethrow_exception(error);
      } catch (const std::exception& e) {
        failure = e.what();
      }
    });
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(runUntil(
        io, [&] { return done; }, limit))
        << "the operation did not end";
    return failure;
  }
  std::string start(const std::string& path = "/dev/ttyUSB0", int universe = 2) {
    return run(transport->start({path, universe}));
  }
};

// The vendor id 0403 is accepted with or without a 0x prefix in either case. Ports with another
// vendor are dropped, and so is ttyS0, which has none; COM1 has none either but stays in the list.
// COM2 comes before COM10 because numbers compare by value.
TEST_F(UsbFixture, ListsFtdiPortsInNaturalOrder) {
  facility->ports = {{"COM10", "FTDI", "0403"},
                     {"COM2", std::nullopt, "0x0403"},
                     {"COM1", std::nullopt, std::nullopt},
                     {"/dev/ttyS0", std::nullopt, std::nullopt},
                     {"/dev/ttyUSB3", "Silicon Labs", "10c4"},
                     {"/dev/ttyUSB0", "FTDI", "0X0403"}};
  make();
  const auto ports = transport->listPorts();
  std::vector<std::string> listed;
  for (const auto& port : ports) listed.push_back(port.path + "|" + port.manufacturer);
  EXPECT_EQ(listed, (std::vector<std::string>{"/dev/ttyUSB0|FTDI", "COM1|", "COM2|", "COM10|FTDI"}));
}

TEST_F(UsbFixture, StartFailuresUseTheSentencesAndLeaveNothingRunning) {
  make();
  facility->ports = {{"COM3", std::nullopt, "0403"}};
  // The lookup is case-sensitive: "com3" does not find the listed "COM3", and the message repeats
  // the path as it was asked for.
  EXPECT_EQ(start("com3"), "USB port com3 was not found. Reconnect the interface and scan again.");

  facility->openFailure = "Device or resource busy";
  EXPECT_EQ(start("COM3"),
            "Could not open COM3. Close other software using the port and check the FTDI driver. Device or "
            "resource "
            "busy");

  facility->openFailure.clear();
  facility->recorder->lineFailure = "Inappropriate ioctl for device";
  EXPECT_EQ(start("COM3"),
            "Could not open COM3. Close other software using the port and check the FTDI driver. "
            "Inappropriate ioctl "
            "for device");
  // The earlier open failure never produced a port, so the single close belongs to the port whose
  // first line change failed.
  EXPECT_EQ(facility->recorder->count("close"), 1u) << "a port that was opened is closed again";

  facility->unavailable = true;
  // rfind with position 0 tests for a prefix, leaving the rest of the message open.
  EXPECT_EQ(start("COM3").rfind("USB serial support is unavailable. ", 0), 0u);
  EXPECT_THROW(transport->listPorts(), UserError);

  EXPECT_FALSE(transport->streaming());
  // A start that fails throws to its caller only; the status callback is not called for it.
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(transport->status(), (TransportStatus{false, std::nullopt}));
}

TEST_F(UsbFixture, FramesKeepDmxTimingAndCarryTheCurrentLevels) {
  make();
  ASSERT_EQ(start(), "");
  EXPECT_TRUE(transport->streaming());
  runFor(io, 250ms);
  {
    auto lock = source.guard();           // the stream thread reads the source meanwhile
    source.universes[2] = levelsOf(200);  // the stream takes the engine's levels afresh every frame
  }
  runFor(io, 250ms);
  ASSERT_EQ(run(transport->stop()), "");
  EXPECT_FALSE(transport->streaming());

  // Taken after stop has returned, so the port is closed and the list is complete.
  const auto events = facility->recorder->snapshot();
  std::vector<Event> breaks, marks, writes;
  for (const auto& e : events) {
    EXPECT_FALSE(e.modemLinesOn) << "RTS and DTR stay off";
    if (e.what == "break") breaks.push_back(e);
    if (e.what == "mark") marks.push_back(e);
    if (e.what == "write") writes.push_back(e);
  }
  // About 15 frames in 500 ms (fewer on a busy machine); never more than 30 a second.
  ASSERT_GE(writes.size(), 5u);
  // At 30 frames a second, 500 ms holds 15 periods, and the frame sent at the very beginning makes
  // 16.
  EXPECT_LE(writes.size(), 16u);
  // Per frame: break, mark, write, drain. The first mark is the idle state set on opening.
  for (std::size_t k = 0; k < writes.size(); ++k) {
    const Event& brk = breaks[k];
    // marks[0] is the idle state from opening, so the mark that ends breaks[k] is marks[k + 1].
    const Event& mark = marks[k + 1];
    EXPECT_GE(mark.at - brk.at, 1ms) << "break of frame " << k;
    EXPECT_GE(writes[k].at - mark.at, 1ms) << "mark after break of frame " << k;
    ASSERT_EQ(writes[k].bytes.size(), 513u);
    EXPECT_EQ(writes[k].bytes[0], 0) << "start code";
    if (k + 1 < breaks.size()) {
      // The limit lies just under a thirtieth of a second (33.333 ms), so rounding in the period
      // does not fail the test.
      EXPECT_GE(breaks[k + 1].at - brk.at, std::chrono::nanoseconds(33'330'000)) << "frame " << k;
      // The fake drain returns at once, so this gap has to come from the transport's own timing. A
      // break sent earlier would cut into bytes still on the wire.
      EXPECT_GE(breaks[k + 1].at - writes[k].at, kDmxWireTime) << "frame " << k;
    }
  }
  const auto early = levelsOf(100);
  const auto late = levelsOf(200);
  // The + 1 skips the start code. The first frame must hold the levels from before the change and
  // the last one those from after it.
  EXPECT_TRUE(std::equal(early.begin(), early.end(), writes.front().bytes.begin() + 1));
  EXPECT_TRUE(std::equal(late.begin(), late.end(), writes.back().bytes.begin() + 1));

  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].what, "mark") << "idle before closing";
  EXPECT_EQ(events.back().what, "close");
  // One report when the stream begins and one when it ends; the frames in between add none.
  EXPECT_EQ(reported, (std::vector<TransportStatus>{{true, std::nullopt}, {false, std::nullopt}}));
}

TEST_F(UsbFixture, StopDuringAWaitEndsAtOnceWithThePortClosed) {
  UsbOptions options;
  options.framePeriod = 5s;  // the stream spends almost all its time waiting for the next frame
  make(options);
  ASSERT_EQ(start(), "");
  // A finished drain leaves only the wait for the next frame, and the 50 ms that follow make sure
  // the stream has entered it.
  ASSERT_TRUE(runUntil(io, [&] { return facility->recorder->count("drain") >= 1; }));
  runFor(io, 50ms);
  const auto asked = Clock::now();
  ASSERT_EQ(run(transport->stop()), "");
  // Far below the 5 s period, so stop must have interrupted the wait instead of sitting it out.
  EXPECT_LT(Clock::now() - asked, 500ms);
  const auto events = facility->recorder->snapshot();
  EXPECT_EQ(events.back().what, "close") << "closed before stop returned";
  EXPECT_LE(events.back().at, Clock::now());
}

TEST_F(UsbFixture, StopDuringAStuckDrainIsBounded) {
  UsbOptions options;
  options.stopLimit = 300ms;
  make(options);
  // Set before start, so that the very first frame gets stuck.
  facility->recorder->drainHangs = true;
  ASSERT_EQ(start(), "");
  // Exactly one, since a drain that never returns lets no second frame begin.
  ASSERT_TRUE(runUntil(io, [&] { return facility->recorder->count("drain") == 1; }));
  const auto asked = Clock::now();
  ASSERT_EQ(run(transport->stop()), "");
  const auto took = Clock::now() - asked;
  // Shows that stop really gave the stream its 300 ms; the 10 ms of slack allow for timer
  // rounding.
  EXPECT_GE(took, 290ms);
  EXPECT_LT(took, 1s);
  EXPECT_FALSE(transport->streaming());
  EXPECT_EQ(transport->status(), (TransportStatus{false, std::nullopt}));
  EXPECT_EQ(
      log.str(),
      "USB output on /dev/ttyUSB0 did not stop in time; the port is released once the interface responds.\n");

  // When the adapter lets go, the abandoned stream still puts the line to idle and closes the port.
  facility->recorder->release();
  // Taken only after release(), which locks the same mutex itself. The loop is not run here, so
  // the abandoned stream has to finish without it.
  std::unique_lock lock(facility->recorder->mutex);
  EXPECT_TRUE(facility->recorder->changed.wait_for(lock, 2s, [&] {
    return !facility->recorder->events.empty() && facility->recorder->events.back().what == "close";
  }));
}

TEST_F(UsbFixture, UnpluggingStopsTheStreamWithTheReasonUntilDisarmed) {
  make();
  facility->recorder->writesBeforeFailure = 3;
  ASSERT_EQ(start(), "");
  // Waits for a report as well, because the status may not say transmitting until the first one
  // arrives, and the wait could otherwise end too early.
  ASSERT_TRUE(runUntil(
      io, [&] { return !transport->status().transmitting && !reported.empty(); }, 2s));
  const TransportStatus failed{false, "USB output stopped on /dev/ttyUSB0. Input/output error"};
  EXPECT_EQ(reported, (std::vector<TransportStatus>{{true, std::nullopt}, failed}));
  EXPECT_EQ(log.str(), "USB output stopped on /dev/ttyUSB0. Input/output error\n");
  EXPECT_FALSE(transport->streaming());
  EXPECT_EQ(facility->recorder->snapshot().back().what, "close");
  // Several frame periods long, time enough for an attempt to reconnect to show.
  runFor(io, 100ms);
  EXPECT_EQ(transport->status(), failed) << "no automatic reconnection";

  ASSERT_EQ(run(transport->stop()), "");
  EXPECT_EQ(transport->status(), (TransportStatus{false, std::nullopt})) << "disarming clears the error";
  // The counter stayed at 0 after the failure, so without this the new port would fail on its
  // first write.
  facility->recorder->writesBeforeFailure = -1;  // plugged in again
  ASSERT_EQ(start(), "") << "arming again opens the port anew";
  ASSERT_TRUE(runUntil(io, [&] { return transport->status().transmitting; }));
  ASSERT_EQ(run(transport->stop()), "");
}

TEST_F(UsbFixture, FrameFailureStopsTheStreamButNotTheLoop) {
  make();
  source.framesFailure = "The engine has no frame.";
  // Start still succeeds because the port opens normally; the missing frame comes to light in the
  // stream and arrives as a report.
  ASSERT_EQ(start(), "");
  ASSERT_TRUE(runUntil(
      io, [&] { return !reported.empty(); }, 10s));
  EXPECT_EQ(transport->status(),
            (TransportStatus{false, "USB output stopped on /dev/ttyUSB0. The engine has no frame."}));
  EXPECT_EQ(facility->recorder->count("write"), 0u);
  ASSERT_EQ(run(transport->stop()), "");

  source.framesFailure.clear();
  // Start does not object to a universe the source lacks; the stream fails when it asks for the
  // frame.
  ASSERT_EQ(start("/dev/ttyUSB0", 7), "");
  // Waits on streaming() here, because the reports from the first half already make the list
  // non-empty.
  ASSERT_TRUE(runUntil(
      io, [&] { return !transport->streaming(); }, 10s));
  EXPECT_EQ(transport->status().error, "USB output stopped on /dev/ttyUSB0. Universe 7 has no DMX frame.");
  ASSERT_EQ(run(transport->stop()), "");
}

TEST_F(UsbFixture, DestroyingTheTransportEndsItsStream) {
  make();
  ASSERT_EQ(start(), "");
  ASSERT_TRUE(runUntil(io, [&] { return facility->recorder->count("drain") >= 1; }));
  // No stop comes first, so the destructor itself has to end the stream and close the port before
  // it returns, as the next line reads the events at once.
  transport.reset();
  EXPECT_EQ(facility->recorder->snapshot().back().what, "close");
  runFor(io, 20ms);  // anything the stream posted meanwhile finds no transport
}

#ifndef _WIN32
// The system's serial layer on a real pseudo-terminal, listed under a USB name.
class PtyFacility : public platform::SerialFacility {
 public:
  explicit PtyFacility(std::string terminal) : terminal_(std::move(terminal)) {}
  // The name and vendor id are there to pass the transport's port filter; open() ignores them and
  // uses the pseudo-terminal.
  std::vector<platform::SerialPortInfo> listPorts() override { return {{"/dev/ttyUSB7", "FTDI", "0403"}}; }
  std::unique_ptr<platform::SerialPort> open(const std::string&) override {
    return platform::openTtyPort(terminal_);
  }

 private:
  std::string terminal_;
};

TEST(UsbOnPseudoTerminal, Receives513ByteFrames) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(controller, 0);
  ASSERT_EQ(::grantpt(controller), 0);
  ASSERT_EQ(::unlockpt(controller), 0);
  const std::string terminal = ::ptsname(controller);

  // Not locked: the reader thread alone touches it until join(), and the test reads it only
  // afterwards.
  std::vector<std::uint8_t> received;
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    while (reading) {
      pollfd wanted{controller, POLLIN, 0};
      // The 10 ms timeout brings the loop back to check the reading flag even when no bytes
      // arrive.
      if (::poll(&wanted, 1, 10) <= 0) continue;
      std::uint8_t chunk[4096];
      const ssize_t got = ::read(controller, chunk, sizeof chunk);
      if (got > 0) received.insert(received.end(), chunk, chunk + got);
    }
  });

  asio::io_context io;
  FakeSource source;
  source.universes = {{3, levelsOf(9)}};
  std::vector<TransportStatus> reported;
  UsbTransport transport(
      io, source, [&](const TransportStatus& status) { reported.push_back(status); },
      std::make_shared<PtyFacility>(terminal));
  bool started = false;
  asio::co_spawn(io, transport.start({"/dev/ttyUSB7", 3}), [&](std::exception_ptr error) {
    EXPECT_FALSE(error);
    started = true;
  });
  ASSERT_TRUE(runUntil(io, [&] { return started; }));
  runFor(io, 300ms);
  bool stopped = false;
  asio::co_spawn(io, transport.stop(), [&](std::exception_ptr) { stopped = true; });
  ASSERT_TRUE(runUntil(io, [&] { return stopped; }));
  // Gives the reader time to fetch bytes still buffered in the terminal after stop.
  std::this_thread::sleep_for(20ms);
  reading = false;
  reader.join();
  ::close(controller);

  // About nine frames fit into 300 ms, so four leave room for a busy machine.
  ASSERT_GE(received.size(), 4 * 513u);
  // A remainder would mean that stopping cut a frame short.
  EXPECT_EQ(received.size() % 513, 0u) << "only whole frames";
  // The expected frame is the start code 0 followed by the 512 levels.
  std::vector<std::uint8_t> frame(1, 0);
  const auto levels = levelsOf(9);
  frame.insert(frame.end(), levels.begin(), levels.end());
  for (std::size_t offset = 0; offset + 513 <= received.size(); offset += 513) {
    ASSERT_TRUE(
        std::equal(frame.begin(), frame.end(), received.begin() + static_cast<std::ptrdiff_t>(offset)))
        << "frame at byte " << offset;
  }
  EXPECT_EQ(reported, (std::vector<TransportStatus>{{true, std::nullopt}, {false, std::nullopt}}));
}
#endif

}  // namespace
}  // namespace pellora::output
