// The Windows serial port against recorded Win32 calls (no machine offers a COM port to test with),
// and the USB transport driving it, so the DMX line settings and the break timing are checked as the
// calls that would reach the driver.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "output/output_test_support.hpp"
#include "output/usb_transport.hpp"
#include "platform/comm_calls_windows.hpp"
#include "platform/fine_timers.hpp"

namespace pellora::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A made-up value that differs from both null and INVALID_HANDLE_VALUE. It never reaches Windows,
// because the recorded calls take the place of the real ones.
HANDLE const kPortHandle = reinterpret_cast<HANDLE>(0x1234);

struct Call {
  std::string what;
  Clock::time_point at;
  // Filled in for writes only, with the count that was asked for.
  std::size_t bytes = 0;
};

// Records every call; the state it hands out and the failures it gives are set by the test.
class RecordingCalls : public CommCalls {
 public:
  // Guards the call list and the queue lengths, since the transport's stream makes its calls while
  // the test runs the loop.
  std::mutex mutex;
  std::vector<Call> calls;
  std::wstring openedDevice;
  DCB initial{};  // what GetCommState reports: a port left in another program's settings
  DCB applied{};
  COMMTIMEOUTS timeouts{};
  bool openFails = false;
  bool stateRefused = false;
  DWORD shortWrite = 0;       // bytes a write takes when not 0
  std::vector<DWORD> queued;  // successive output queue lengths; 0 once used up
  DWORD error = ERROR_ACCESS_DENIED;

  RecordingCalls() {
    // These settings are the opposite of a DMX line wherever they can be, so a field that opening
    // forgets to change keeps its wrong value and fails the comparison.
    initial.DCBlength = sizeof initial;
    initial.BaudRate = 9600;
    initial.ByteSize = 7;
    initial.StopBits = ONESTOPBIT;
    initial.Parity = EVENPARITY;
    initial.fParity = TRUE;
    initial.fOutxCtsFlow = TRUE;
    initial.fOutxDsrFlow = TRUE;
    initial.fDtrControl = DTR_CONTROL_HANDSHAKE;
    initial.fRtsControl = RTS_CONTROL_HANDSHAKE;
    initial.fDsrSensitivity = TRUE;
    initial.fOutX = TRUE;
    initial.fInX = TRUE;
  }

  // Copies the names under the lock, so a test can compare the whole sequence at once.
  std::vector<std::string> names() {
    std::lock_guard lock(mutex);
    std::vector<std::string> result;
    for (const auto& call : calls) result.push_back(call.what);
    return result;
  }

  HANDLE open(const std::wstring& device) override {
    record("open");
    openedDevice = device;
    // INVALID_HANDLE_VALUE, not null, is how Windows reports a failed open.
    return openFails ? INVALID_HANDLE_VALUE : kPortHandle;
  }
  bool getState(HANDLE port, DCB& state) override {
    record("getState", port);
    state = initial;
    return true;
  }
  bool setState(HANDLE port, const DCB& state) override {
    record("setState", port);
    // Stored even when the state is refused; only the return value tells the port that it failed.
    applied = state;
    return !stateRefused;
  }
  bool setTimeouts(HANDLE port, const COMMTIMEOUTS& value) override {
    record("setTimeouts", port);
    timeouts = value;
    return true;
  }
  // The result of record() doubles as the call's success, so a port that passes any other handle
  // sees its call fail.
  bool setBreak(HANDLE port) override { return record("setBreak", port); }
  bool clearBreak(HANDLE port) override { return record("clearBreak", port); }
  bool escape(HANDLE port, DWORD function) override {
    // Indexed by the Win32 function codes, which run from SETXOFF = 1 to CLRDTR = 6; the empty
    // entry fills the unused 0.
    const char* names[] = {"", "SETXOFF", "SETXON", "SETRTS", "CLRRTS", "SETDTR", "CLRDTR"};
    return record(std::string("escape ") + (function < 7 ? names[function] : "?"), port);
  }
  bool write(HANDLE port, const void*, DWORD count, DWORD& written) override {
    // A short write still returns success, just as Windows does when a write times out, so the
    // port has to compare the counts to notice it.
    written = shortWrite != 0 ? shortWrite : count;
    std::lock_guard lock(mutex);
    calls.push_back({"write", Clock::now(), count});
    return port == kPortHandle;
  }
  // Not recorded, because the number of polls during a drain depends on timing and would make the
  // call sequences unpredictable.
  bool outputQueue(HANDLE port, DWORD& value) override {
    std::lock_guard lock(mutex);
    value = queued.empty() ? 0 : queued.front();
    // The last entry is never removed: {300, 120, 0} counts down and stays at 0, while {300}
    // reports 300 on every call and so acts as a queue that never empties.
    if (!queued.empty() && queued.size() > 1) queued.erase(queued.begin());
    return port == kPortHandle;
  }
  bool purge(HANDLE port, DWORD flags) override {
    std::string what = "purge";
    if (flags & PURGE_TXABORT) what += " TXABORT";
    if (flags & PURGE_TXCLEAR) what += " TXCLEAR";
    if (flags & PURGE_RXCLEAR) what += " RXCLEAR";
    return record(what, port);
  }
  void close(HANDLE port) override { record("close", port); }
  DWORD lastError() override { return error; }

 private:
  // Adds the call with its time and returns whether it used the handle that open() gave out.
  bool record(std::string what, HANDLE port = kPortHandle) {
    std::lock_guard lock(mutex);
    calls.push_back({std::move(what), Clock::now()});
    return port == kPortHandle;
  }
};

TEST(CommPort, OpensByDeviceNameWithTheDmxLine) {
  for (const auto& [path, device] :
       {std::pair{"COM3", L"\\\\.\\COM3"}, std::pair{"COM12", L"\\\\.\\COM12"}}) {
    RecordingCalls calls;
    auto port = openCommPort(path, calls);
    EXPECT_TRUE(calls.openedDevice == device) << path;
    // The line is set before the purge, so bytes queued under the previous settings are discarded.
    EXPECT_EQ(calls.names(),
              (std::vector<std::string>{"open", "getState", "setState", "purge TXCLEAR RXCLEAR"}));
  }

  RecordingCalls calls;
  auto port = openCommPort("COM3", calls);
  const DCB& line = calls.applied;
  const struct {
    const char* field;
    DWORD actual, expected;
  } settings[] = {
      {"baud", line.BaudRate, 250000},
      {"data bits", line.ByteSize, 8},
      {"stop bits", line.StopBits, TWOSTOPBITS},
      {"parity", line.Parity, NOPARITY},
      {"parity check", line.fParity, FALSE},
      {"binary", line.fBinary, TRUE},
      {"CTS flow", line.fOutxCtsFlow, FALSE},
      {"DSR flow", line.fOutxDsrFlow, FALSE},
      {"DSR sensitivity", line.fDsrSensitivity, FALSE},
      {"DTR control", line.fDtrControl, DTR_CONTROL_DISABLE},
      {"RTS control", line.fRtsControl, RTS_CONTROL_DISABLE},
      {"XON/XOFF out", line.fOutX, FALSE},
      {"XON/XOFF in", line.fInX, FALSE},
      {"DCB length", line.DCBlength, sizeof(DCB)},
  };
  // The field's name is printed with a mismatch, since the bare numbers would not tell which
  // setting is wrong.
  for (const auto& setting : settings) EXPECT_EQ(setting.actual, setting.expected) << setting.field;
}

TEST(CommPort, LineStatesSwitchBreakRtsAndDtr) {
  RecordingCalls calls;
  auto port = openCommPort("COM3", calls);
  const struct {
    SerialLineState state;
    std::vector<std::string> expected;
  } cases[] = {
      {{true, false, false}, {"setBreak", "escape CLRRTS", "escape CLRDTR"}},
      {{false, false, false}, {"clearBreak", "escape CLRRTS", "escape CLRDTR"}},
      {{false, true, true}, {"clearBreak", "escape SETRTS", "escape SETDTR"}},
  };
  for (const auto& c : cases) {
    // Drops the calls made by opening or by the case before, leaving just those of this line
    // change.
    calls.calls.clear();
    port->setLineState(c.state);
    EXPECT_EQ(calls.names(), c.expected) << c.state.breakOn << c.state.rts << c.state.dtr;
  }
}

TEST(CommPort, WritesDrainsAndClosesWithinTheirLimits) {
  RecordingCalls calls;
  auto port = openCommPort("COM3", calls);
  std::vector<std::uint8_t> frame(513, 7);
  port->write(frame, 1000ms);
  EXPECT_EQ(calls.timeouts.WriteTotalTimeoutConstant, 1000u) << "the write gives up at the caller's limit";
  // A multiplier of 0 keeps the limit independent of the length: 513 bytes get 1000 ms in total,
  // not more for each byte.
  EXPECT_EQ(calls.timeouts.WriteTotalTimeoutMultiplier, 0u);

  // The drain has to poll until the queue is empty; returning after 300 and 120 without an
  // exception is the whole check.
  calls.queued = {300, 120, 0};
  port->drain(1000ms);

  // Only 100 of the 513 bytes are taken although the call itself succeeds, and the port must treat
  // that as a failure.
  calls.shortWrite = 100;
  try {
    port->write(frame, 50ms);
    ADD_FAILURE() << "a short write is a stopped interface";
  } catch (const SerialError& error) {
    EXPECT_STREQ(error.what(), "The interface stopped accepting data.");
  }
  // The single entry stays at 300, so the drain can end only through its 20 ms limit.
  calls.queued = {300};
  try {
    port->drain(20ms);
    ADD_FAILURE() << "a queue that never empties is a stopped interface";
  } catch (const SerialError& error) {
    EXPECT_STREQ(error.what(), "The interface stopped sending data.");
  }

  calls.calls.clear();
  port->close();
  port->close();
  // Pending output is aborted before the handle is released, so closing does not wait for it. The
  // second close leaves no calls, because a handle must not be closed twice.
  EXPECT_EQ(calls.names(), (std::vector<std::string>{"purge TXABORT TXCLEAR", "close"}));
}

TEST(CommPort, FailuresCarryTheSystemMessageAndReleaseThePort) {
  RecordingCalls busy;
  busy.openFails = true;
  try {
    openCommPort("COM3", busy);
    ADD_FAILURE() << "open should fail";
  } catch (const SerialError& error) {
    // Leaves out the first letter so that "Access" and "access" both match in the system's
    // message.
    EXPECT_NE(std::string(error.what()).find("ccess"), std::string::npos) << error.what();
  }

  RecordingCalls refused;
  refused.stateRefused = true;
  try {
    openCommPort("COM3", refused);
    ADD_FAILURE() << "a refused line should fail";
  } catch (const SerialError& error) {
    EXPECT_STREQ(error.what(), "The port does not support 250000 baud with 8 data bits and 2 stop bits.");
  }
  // The open succeeded here and only the settings were refused. The caller gets an exception and
  // no port object, so opening has to close the handle itself.
  EXPECT_EQ(refused.names().back(), "close");
}

TEST(CommPort, VendorComesFromTheHardwareIds) {
  // The vendor is the four hex digits after VID_, found in either case and returned in lower case
  // (10C4 becomes 10c4); two digits, as in VID_04, are not enough. The second case is a list of
  // ids with a null between them, so its length is given: 30 characters, the null and 21 more make
  // 52. Without it the string would end at the first null.
  const struct {
    std::wstring ids;
    std::optional<std::string> vendor;
  } cases[] = {
      {L"FTDIBUS\\COMPORT&VID_0403&PID_6001", "0403"},
      {std::wstring(L"USB\\VID_10C4&PID_EA60&REV_0100\0USB\\VID_10C4&PID_EA60\0", 52), "10c4"},
      {L"usb\\vid_0403&pid_6001", "0403"},
      {L"ACPI\\PNP0501", std::nullopt},
      {L"USB\\VID_04", std::nullopt},
      {L"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vendorFromHardwareId(c.ids), c.vendor);
}

// The whole DMX frame loop over the recorded calls: break, mark after break, then 513 bytes.
TEST(CommPort, TransportHoldsBreakAndMarkForAtLeastAMillisecond) {
  FineTimers fineTimers;
  auto calls = std::make_shared<RecordingCalls>();
  // Opens the port on the shared recorder, with the Windows port code in between, so the
  // transport's behaviour ends up as Win32 calls.
  struct Facility : SerialFacility {
    std::shared_ptr<RecordingCalls> calls;
    std::vector<SerialPortInfo> listPorts() override { return {{"COM4", "FTDI", "0403"}}; }
    // The port gets a plain reference, so the recorder must outlive it; the facility and the test
    // both hold it by shared pointer.
    std::unique_ptr<SerialPort> open(const std::string& path) override { return openCommPort(path, *calls); }
  };
  auto facility = std::make_shared<Facility>();
  facility->calls = calls;

  boost::asio::io_context io;
  output::testing::FakeSource source;
  // All levels are zero, since only timing and frame length are checked here.
  source.universes = {{1, {}}};
  std::ostringstream log;
  output::UsbTransport transport(
      io, source, [](const output::TransportStatus&) {}, facility, {}, log);
  bool started = false;
  boost::asio::co_spawn(io, transport.start({"COM4", 1}), [&](std::exception_ptr error) {
    EXPECT_FALSE(error);
    started = true;
  });
  ASSERT_TRUE(output::testing::runUntil(io, [&] { return started; }));
  output::testing::runFor(io, 400ms);
  bool stopped = false;
  boost::asio::co_spawn(io, transport.stop(), [&](std::exception_ptr) { stopped = true; });
  ASSERT_TRUE(output::testing::runUntil(io, [&] { return stopped; }));

  std::vector<Call> recorded;
  {
    // The stream has been stopped by now; the copy lets the checks below run without holding the
    // lock.
    std::lock_guard lock(calls->mutex);
    recorded = calls->calls;
  }
  int frames = 0;
  std::vector<double> breaks, marks;
  // One frame is eight calls: setBreak and two escapes, clearBreak and two escapes, setTimeouts,
  // write. The bound keeps i + 7 inside the list.
  for (std::size_t i = 0; i + 7 < recorded.size(); ++i) {
    if (recorded[i].what != "setBreak") continue;
    // break on, RTS and DTR off; break off, RTS and DTR off; then the frame.
    ASSERT_EQ(recorded[i + 3].what, "clearBreak");
    ASSERT_EQ(recorded[i + 6].what, "setTimeouts");
    ASSERT_EQ(recorded[i + 7].what, "write");
    EXPECT_EQ(recorded[i + 7].bytes, 513u);
    const auto breakTime = recorded[i + 3].at - recorded[i].at;
    // Measured up to the write and not to setTimeouts, because the mark lasts until the first byte
    // is sent.
    const auto markTime = recorded[i + 7].at - recorded[i + 3].at;
    EXPECT_GE(breakTime, 1ms);
    EXPECT_GE(markTime, 1ms);
    breaks.push_back(std::chrono::duration<double, std::milli>(breakTime).count());
    marks.push_back(std::chrono::duration<double, std::milli>(markTime).count());
    ++frames;
  }
  // Around twelve frames fit into 400 ms, so five still pass on a slow machine, while a loop that
  // found no frames at all would fail.
  EXPECT_GE(frames, 5);
  EXPECT_EQ(recorded.back().what, "close");
  std::ostringstream figures;
  for (std::size_t i = 0; i < breaks.size(); ++i) figures << " " << breaks[i] << "/" << marks[i];
  // Printed for the reader of the test log, to show how far the real times lie above the one
  // millisecond minimum.
  std::cout << "break/mark-after-break ms:" << figures.str() << "\n";
}

}  // namespace
}  // namespace pellora::platform
