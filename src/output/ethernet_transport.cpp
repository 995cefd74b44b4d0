#include "output/ethernet_transport.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/errors.hpp"
#include "output/datagram_runs.hpp"
#include "platform/error_names.hpp"
#include "platform/thread_priority.hpp"

namespace pellora::output {

using Clock = std::chrono::steady_clock;
using boost::asio::ip::udp;

namespace {

// How long one frame may wait for the system to take its datagrams before the output counts as failed.
constexpr std::chrono::seconds kStallLimit{1};
#ifdef __linux__
constexpr std::size_t kMaxBatch = 1024;  // the most messages one sendmmsg takes
#endif

struct Datagram {
  std::vector<std::uint8_t> bytes;  // kept between frames so that a frame allocates nothing
  std::optional<udp::endpoint> to;  // absent when the host is not an IPv4 address
  boost::system::error_code addressError;
};

void resolve(Datagram& datagram, const std::string& host, std::uint16_t port) {
  datagram.to.reset();
  datagram.addressError.clear();
  const auto address = asio::ip::make_address_v4(host, datagram.addressError);
  if (!datagram.addressError) datagram.to = udp::endpoint(address, port);
}

// One frame's datagrams. Addresses are worked out when the routes or controllers change, not every
// frame, and the buffers live from frame to frame.
struct Frame {
  ArtNetRoutes routes;
  PixelControllers controllers;
  UniverseFrames universes;
  std::vector<Datagram> artNet;                     // one per route
  std::vector<Datagram> ddp;                        // the controllers' packets, in order
  std::vector<std::optional<udp::endpoint>> ddpTo;  // per controller
  std::vector<boost::system::error_code> ddpAddressError;
  std::size_t ddpUsed = 0;
  bool artNetUsed = false;

  std::size_t size() const { return (artNetUsed ? artNet.size() : 0) + ddpUsed; }
  template <typename Visit>
  void forEach(Visit visit) {
    if (artNetUsed) {
      for (Datagram& datagram : artNet) visit(datagram);
    }
    for (std::size_t i = 0; i < ddpUsed; ++i) visit(ddp[i]);
  }
};

// Waits until the socket can take another datagram; false when `until` passes first.
bool waitWritable(udp::socket& socket, Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  if (left <= 0) return false;
#ifdef _WIN32
  WSAPOLLFD poller{socket.native_handle(), POLLWRNORM, 0};
  return WSAPoll(&poller, 1, static_cast<int>(left)) > 0;
#else
  pollfd poller{socket.native_handle(), POLLOUT, 0};
  return ::poll(&poller, 1, static_cast<int>(left)) > 0;
#endif
}

}  // namespace

std::string errorCodeText(const boost::system::error_code& error) {
  const auto& category = error.category();
  std::string_view name;
  if (category == boost::system::system_category()) {
    name = platform::systemErrorName(error.value());
  } else if (category == boost::system::generic_category()) {
    name = platform::errnoName(error.value());
  }
  return name.empty() ? error.message() : std::string(name);
}

// Frames leave from a thread of their own on a fixed grid of the steady clock, so nothing the event
// loop does (a 4 MiB show save, a burst of sign-ins, slow tablets) can delay one. The loop only
// starts and stops the thread and hears about status changes.
struct EthernetTransport::Core : std::enable_shared_from_this<Core> {
  Core(asio::io_context& io, FrameSource& source, StatusCallback onStatus, EthernetOptions options,
       std::ostream& log)
      : io(io), source(source), onStatus(std::move(onStatus)), options(options), log(log) {
    const double fps = options.framesPerSecond > 0 ? options.framesPerSecond : 30;
    period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  }

  asio::io_context& io;
  FrameSource& source;
  StatusCallback onStatus;
  EthernetOptions options;
  std::ostream& log;
  Clock::duration period{};

  // Owned by the loop thread.
  std::thread sender;
  std::optional<udp::socket> socket;
  // Not reset by stop: a node sees one sequence for the life of the console.
  int artNetSequence = 0;

  // Shared with the sender thread.
  std::mutex mutex;
  std::condition_variable wake;
  bool stopRequested = false;
  bool lookChanged = false;  // since the frame was built
  TransportStatus status;
  std::uint64_t generation = 0;  // status reports of an earlier run are dropped

  void start() {
    if (sender.joinable()) return;
    udp::socket opened(io);
    boost::system::error_code error;
    opened.open(udp::v4(), error);
    if (error) throw UserError("Could not open a network socket for lighting output. " + error.message());
    // A subnet broadcast address (192.168.1.255) is a valid node address in the show; without this
    // option every send to it fails with EACCES.
    opened.set_option(asio::socket_base::broadcast(true), error);
    opened.non_blocking(true, error);
#ifdef __linux__
    // A kernel that knows UDP segmentation takes the option (0: only where a message asks for it).
    const int none = 0;
    segmentation = ::setsockopt(opened.native_handle(), SOL_UDP, UDP_SEGMENT, &none, sizeof none) == 0;
#endif
    socket.emplace(std::move(opened));
    {
      std::lock_guard lock(mutex);
      stopRequested = false;
      ++generation;
    }
    source.watchLook([weak = weak_from_this()] {
      if (auto self = weak.lock()) {
        {
          std::lock_guard lock(self->mutex);
          self->lookChanged = true;
        }
        self->wake.notify_all();
      }
    });
    sender = std::thread([self = shared_from_this()] { self->run(); });
  }

  void stop(bool quiet = false) {
    {
      std::lock_guard lock(mutex);
      stopRequested = true;
    }
    wake.notify_all();
    source.watchLook({});
    if (sender.joinable()) sender.join();
    if (socket) {
      boost::system::error_code ignored;
      socket->close(ignored);
      socket.reset();
    }
    TransportStatus stopped;
    bool changed = false;
    {
      std::lock_guard lock(mutex);
      ++generation;
      changed = !(status == stopped);
      status = stopped;
    }
    if (changed && !quiet) deliver(stopped);
  }

  // The sender thread. Each frame is built as soon as the one before it has gone, for the instant it
  // is due, so the thread wakes once a frame; an action while the frame waits for its slot (a fire)
  // is built in at once, so that the frame leaves on time and with it. Only one that comes in the
  // last moment before the slot makes the frame late, by less than a build; one that comes after the
  // slot goes out with the next frame.
  void run() {
    platform::raiseTimedOutputPriority();
    std::map<std::string, int> ddpSequence;
    std::map<std::string, int> ddpBefore;
    Frame frame;
    auto due = Clock::now();
    for (;;) {
      const auto ahead = [&] {
        return std::chrono::duration<double, std::milli>(due - Clock::now()).count();
      };
      const int sequenceBefore = artNetSequence;
      ddpBefore = ddpSequence;  // the same keys frame after frame: no allocation
      {
        std::lock_guard lock(mutex);
        lookChanged = false;
      }
      std::uint64_t changesBefore = lookChanges();
      bool built = buildFrame(frame, ddpSequence, ahead());
      for (;;) {
        std::unique_lock lock(mutex);
        wake.wait_until(lock, due, [this] { return stopRequested || lookChanged; });
        if (stopRequested) {
          artNetSequence = sequenceBefore;  // never sent: a node must see the sequence go on without a gap
          return;
        }
        const bool woken = lookChanged;
        lookChanged = false;
        lock.unlock();
        if (!woken) break;  // the slot has come
        if (Clock::now() < due && lookChanges() != changesBefore) {
          artNetSequence = sequenceBefore;
          ddpSequence = ddpBefore;
          changesBefore = lookChanges();
          built = buildFrame(frame, ddpSequence, ahead());
        }
      }
      if (built) send(frame);
      // A fixed grid keeps the average at the frame rate; a frame that is late by a whole period or
      // more gives up the missed slots rather than sending a burst.
      due += period;
      const auto now = Clock::now();
      if (due <= now) due += ((now - due) / period + 1) * period;
    }
  }

  std::uint64_t lookChanges() {
    try {
      return source.lookChanges();
    } catch (...) {
      return 0;  // the build reports the failure
    }
  }

  // Never throws: a failure while building becomes the status, and the next frame tries again. False
  // when there is nothing to send.
  bool buildFrame(Frame& frame, std::map<std::string, int>& ddpSequence, double ahead) {
    frame.artNetUsed = false;
    frame.ddpUsed = 0;
    try {
      const double time = source.now() + std::max(0.0, ahead);
      ArtNetRoutes routes = source.artNetRoutes();
      if (!frame.routes || (routes != frame.routes && *routes != *frame.routes)) {
        frame.artNet.resize(routes->size());
        for (std::size_t i = 0; i < routes->size(); ++i) {
          resolve(frame.artNet[i], (*routes)[i].host, options.artNetPort);
        }
      }
      frame.routes = std::move(routes);
      if (!frame.routes->empty()) {
        source.frames(time, frame.universes);
        artNetSequence = artNetSequence % 255 + 1;
        for (std::size_t i = 0; i < frame.routes->size(); ++i) {
          const ArtNetRoute& route = (*frame.routes)[i];
          const auto levels = frame.universes.find(route.universe);
          if (levels == frame.universes.end()) {
            throw std::runtime_error("Universe " + std::to_string(route.universe) + " has no DMX frame.");
          }
          const ArtDmxPacket packet =
              buildArtDmx(route.portAddress, static_cast<std::uint8_t>(artNetSequence), levels->second);
          frame.artNet[i].bytes.assign(packet.begin(), packet.end());
        }
        frame.artNetUsed = true;
      }
      PixelControllers controllers = source.pixelControllers();
      if (!frame.controllers || (controllers != frame.controllers && *controllers != *frame.controllers)) {
        frame.ddpTo.assign(controllers->size(), std::nullopt);
        frame.ddpAddressError.assign(controllers->size(), {});
        for (std::size_t c = 0; c < controllers->size(); ++c) {
          Datagram resolved;
          resolve(resolved, (*controllers)[c].host, options.ddpPort);
          frame.ddpTo[c] = resolved.to;
          frame.ddpAddressError[c] = resolved.addressError;
        }
      }
      frame.controllers = std::move(controllers);
      if (!frame.controllers->empty()) {
        PixelFrames pixels = source.pixelFrames(time);
        for (std::size_t c = 0; c < frame.controllers->size(); ++c) {
          const PixelController& controller = (*frame.controllers)[c];
          const auto buffer = pixels.find(controller.id);
          if (buffer == pixels.end()) {
            throw std::runtime_error("Pixel controller " + controller.id + " has no pixel frame.");
          }
          int& sequence = ddpSequence[controller.id];
          DdpPackets packets = buildDdpPackets(buffer->second, controller.bytesPerPixel, sequence);
          sequence = packets.lastSequence;
          for (const auto& packet : packets.packets) {
            if (frame.ddpUsed == frame.ddp.size()) frame.ddp.emplace_back();
            Datagram& datagram = frame.ddp[frame.ddpUsed++];
            datagram.bytes.assign(packet.begin(), packet.end());
            datagram.to = frame.ddpTo[c];
            datagram.addressError = frame.ddpAddressError[c];
          }
        }
      }
      return frame.size() > 0;
    } catch (const std::exception& failure) {
      report({false, std::string(failure.what())});
    } catch (...) {
      report({false, std::string("Ethernet output failed.")});
    }
    frame.artNetUsed = false;
    frame.ddpUsed = 0;
    return false;
  }

#ifdef __linux__
  // The whole frame in as few system calls as the socket's buffer allows: one when it has room. Runs
  // of datagrams to one address leave as one message each that the system cuts up (datagram_runs.hpp)
  // until the system refuses that once; from then on every datagram is a message of its own.
  union SegmentControl {
    cmsghdr header;
    char bytes[CMSG_SPACE(sizeof(std::uint16_t))];
  };
  bool segmentation = false;  // whether runs may leave as one message; set when the socket opens
  std::vector<iovec> pieces;
  std::vector<sockaddr_in> targets;
  std::vector<DatagramShape> shapes;
  std::vector<DatagramRun> runs;
  std::vector<mmsghdr> messages;
  std::vector<SegmentControl> controls;

  // The messages for the datagrams from `first` on.
  void prepareMessages(std::size_t first) {
    datagramRuns(std::span(shapes).subspan(first), segmentation, runs);
    messages.assign(runs.size(), mmsghdr{});
    controls.resize(runs.size());
    for (std::size_t m = 0; m < runs.size(); ++m) {
      const std::size_t start = first + runs[m].first;
      msghdr& header = messages[m].msg_hdr;
      header.msg_name = &targets[start];
      header.msg_namelen = sizeof(sockaddr_in);
      header.msg_iov = &pieces[start];
      header.msg_iovlen = runs[m].count;
      if (runs[m].count < 2) continue;
      header.msg_control = controls[m].bytes;
      header.msg_controllen = sizeof controls[m].bytes;
      cmsghdr* control = CMSG_FIRSTHDR(&header);
      control->cmsg_level = SOL_UDP;
      control->cmsg_type = UDP_SEGMENT;
      control->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
      const auto segment = static_cast<std::uint16_t>(pieces[start].iov_len);
      std::memcpy(CMSG_DATA(control), &segment, sizeof segment);
    }
  }

  void send(Frame& frame) {
    std::optional<std::string> failure;
    pieces.clear();
    targets.clear();
    shapes.clear();
    frame.forEach([&](Datagram& datagram) {
      if (!datagram.to) {
        if (!failure) failure = errorCodeText(datagram.addressError);
        return;
      }
      sockaddr_in target{};
      target.sin_family = AF_INET;
      target.sin_port = htons(datagram.to->port());
      target.sin_addr.s_addr = htonl(datagram.to->address().to_v4().to_uint());
      targets.push_back(target);
      pieces.push_back({datagram.bytes.data(), datagram.bytes.size()});
      shapes.push_back({target.sin_addr.s_addr, target.sin_port, datagram.bytes.size()});
    });
    prepareMessages(0);
    const auto giveUpAt = Clock::now() + kStallLimit;
    const int fd = socket->native_handle();
    std::size_t sent = 0;  // messages
    while (sent < messages.size()) {
      const auto batch = static_cast<unsigned>(std::min<std::size_t>(messages.size() - sent, kMaxBatch));
      const int count = ::sendmmsg(fd, messages.data() + sent, batch, 0);
      if (count >= 0) {
        sent += static_cast<std::size_t>(count);
        continue;
      }
      const int code = errno;
      if (code == EINTR) continue;
      if (code == EAGAIN || code == EWOULDBLOCK) {
        // A frame larger than the send buffer (16 controllers of 4096 RGBW pixels are about
        // 290 KB) waits for room instead of counting as a network failure, but not for ever.
        if (waitWritable(*socket, giveUpAt)) continue;
        report({false, errorCodeText(make_error_code(asio::error::would_block))});
        return;
      }
      const bool refusedRun = code == EIO || code == EINVAL || code == EOPNOTSUPP || code == ENOPROTOOPT;
      if (refusedRun && messages[sent].msg_hdr.msg_iovlen > 1) {
        // A route or device without the offload: the rest of the frame, and every frame after it,
        // goes a datagram at a time.
        segmentation = false;
        const auto first = static_cast<std::size_t>(messages[sent].msg_hdr.msg_iov - pieces.data());
        prepareMessages(first);
        sent = 0;
        continue;
      }
      // The message at `sent` failed; the others still go.
      if (!failure)
        failure = errorCodeText(boost::system::error_code(code, boost::system::system_category()));
      ++sent;
    }
    report({!failure, failure});
  }
#else
  void send(Frame& frame) {
    std::optional<std::string> failure;
    const auto giveUpAt = Clock::now() + kStallLimit;
    bool stalled = false;
    frame.forEach([&](Datagram& datagram) {
      if (stalled) return;
      if (!datagram.to) {
        if (!failure) failure = errorCodeText(datagram.addressError);
        return;
      }
      for (;;) {
        boost::system::error_code error;
        socket->send_to(asio::buffer(datagram.bytes), *datagram.to, 0, error);
        if (error == asio::error::would_block || error == asio::error::try_again) {
          // A frame larger than the send buffer waits for room instead of counting as a network
          // failure, but not for ever.
          if (waitWritable(*socket, giveUpAt)) continue;
          stalled = true;
          return;
        }
        if (error && !failure) failure = errorCodeText(error);
        break;
      }
    });
    if (stalled) {
      report({false, errorCodeText(make_error_code(asio::error::would_block))});
      return;
    }
    report({!failure, failure});
  }
#endif

  // From either thread: a changed status reaches the loop once.
  void report(const TransportStatus& next) {
    std::uint64_t run = 0;
    {
      std::lock_guard lock(mutex);
      if (next == status) return;
      status = next;
      run = generation;
    }
    asio::post(io, [weak = weak_from_this(), next, run] {
      auto self = weak.lock();
      if (!self) return;
      {
        std::lock_guard lock(self->mutex);
        if (self->generation != run) return;
      }
      self->deliver(next);
    });
  }

  // On the loop.
  void deliver(const TransportStatus& next) {
    if (next.error) log << "Ethernet output failed: " << *next.error << std::endl;
    if (!onStatus) return;
    try {
      onStatus(next);
    } catch (const std::exception& failure) {
      log << "Ethernet output status could not be delivered: " << failure.what() << std::endl;
    }
  }
};

EthernetTransport::EthernetTransport(asio::io_context& io, FrameSource& source, StatusCallback onStatus,
                                     EthernetOptions options, std::ostream& log)
    : core_(std::make_shared<Core>(io, source, std::move(onStatus), options, log)) {}

EthernetTransport::~EthernetTransport() {
  // Whoever listened for status may already be gone.
  core_->stop(true);
}

void EthernetTransport::start() {
  core_->start();
}
void EthernetTransport::stop() {
  core_->stop();
}
bool EthernetTransport::started() const {
  return core_->sender.joinable();
}
TransportStatus EthernetTransport::status() const {
  std::lock_guard lock(core_->mutex);
  return core_->status;
}
std::ostream& EthernetTransport::defaultLog() {
  return std::cerr;
}

}  // namespace pellora::output
