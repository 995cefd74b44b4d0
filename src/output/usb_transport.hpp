// The Open DMX USB transport: one universe through an FTDI serial adapter that has no timing of its
// own, so the console makes the whole DMX512 signal itself (break, mark after break, start code and
// 512 levels at 250000 baud). The stream runs on its own thread, because every serial operation may
// block, and reports to the event loop by posting; frames are taken from the engine on the loop.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "output/frame_source.hpp"
#include "platform/serial_port.hpp"

namespace pellora::output {

namespace asio = boost::asio;

// 513 slots of 11 bits (start, 8 data, 2 stop) at 250000 baud.
inline constexpr std::chrono::microseconds kDmxWireTime{22572};

struct UsbOptions {
  // No more than 30 frames a second (1000/30 ms, rounded up so it is never shorter).
  std::chrono::nanoseconds framePeriod{33'333'334};
  std::chrono::microseconds breakTime{1000};
  std::chrono::microseconds markAfterBreak{1000};
  // Longest a write or a drain of one frame may take before the interface counts as stopped.
  std::chrono::milliseconds ioLimit{1000};
  // Longest start waits for the port to open, and stop for a hung port to let go. Past it the
  // stream is left to finish (and close the port) on its own, so disarm, shut-down and an update
  // never hang on an adapter.
  std::chrono::milliseconds openLimit{5000};
  std::chrono::milliseconds stopLimit{2000};
};

struct UsbPortEntry {
  std::string path;
  std::string manufacturer;  // "" when the system reports none
};

// The ports an Open DMX USB can be: a valid USB port path, and an FTDI vendor id or none reported.
// Natural order of path. Throws UserError when serial support is unavailable.
std::vector<UsbPortEntry> listUsbPorts(platform::SerialFacility& facility);

class UsbTransport {
 public:
  // One per console. The io_context and the source must outlive the transport; log receives one
  // line whenever the stream fails.
  UsbTransport(asio::io_context& io, FrameSource& source, StatusCallback onStatus,
               std::shared_ptr<platform::SerialFacility> facility, UsbOptions options = {},
               std::ostream& log = defaultLog());
  ~UsbTransport();
  UsbTransport(const UsbTransport&) = delete;
  UsbTransport& operator=(const UsbTransport&) = delete;

  std::vector<UsbPortEntry> listPorts();

  // Finds and opens the port, then returns while the stream runs on. Throws UserError with the
  // sentence for a missing port or a port that cannot be opened. Does nothing while a stream runs.
  asio::awaitable<void> start(UsbOutputSetting setting);
  // Ends the stream and waits until the port is idle and closed (at most stopLimit); the status
  // becomes {false, null}, which also clears the error of a failed stream.
  asio::awaitable<void> stop();

  bool streaming() const;
  TransportStatus status() const;

 private:
  static std::ostream& defaultLog();
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace pellora::output
