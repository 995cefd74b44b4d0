// The Ethernet transport: Art-Net universes and DDP pixel controllers, both sent from one UDP socket
// by one sender thread on a fixed grid of the steady clock. The frame source is read from that
// thread, so it must be safe to use from any thread; status changes reach the event loop by post.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "output/art_net.hpp"
#include "output/ddp.hpp"
#include "output/frame_source.hpp"

namespace pellora::output {

namespace asio = boost::asio;

struct EthernetOptions {
  std::uint16_t artNetPort = kArtNetPort;
  std::uint16_t ddpPort = kDdpPort;
  double framesPerSecond = 30;
};

// The system's name for a failure ("EHOSTUNREACH"), or its message when it has no such name.
std::string errorCodeText(const boost::system::error_code& error);

class EthernetTransport {
 public:
  // One per console. The source and the io_context must outlive the transport; log receives one line
  // whenever the status turns to a new failure.
  EthernetTransport(asio::io_context& io, FrameSource& source, StatusCallback onStatus,
                    EthernetOptions options = {}, std::ostream& log = defaultLog());
  ~EthernetTransport();
  EthernetTransport(const EthernetTransport&) = delete;
  EthernetTransport& operator=(const EthernetTransport&) = delete;

  // Opens the socket, sends one frame at once and then one per frame period. Does nothing when
  // started. Throws UserError when the system gives no socket.
  void start();
  // Ends the sender thread and waits for it, closes the socket, forgets the DDP sequences; the status
  // becomes {false, null} (reported at once, on the calling thread).
  void stop();
  bool started() const;
  TransportStatus status() const;

 private:
  static std::ostream& defaultLog();
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace pellora::output
