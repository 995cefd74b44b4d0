#include "output/ethernet_transport.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

#include "common/errors.hpp"

namespace pellora::output {

using Clock = std::chrono::steady_clock;
using boost::asio::ip::udp;

// How long one frame may wait for the system to take its datagrams before the output counts as failed.
constexpr std::chrono::seconds kStallLimit{1};

std::string errorCodeText(const boost::system::error_code& error) {
  const auto& category = error.category();
  if (category == boost::system::system_category() || category == boost::system::generic_category()) {
    if (const char* name = ::strerrorname_np(error.value())) return name;
  }
  return error.message();
}

namespace {

struct Datagram {
  std::vector<std::uint8_t> bytes;
  std::optional<udp::endpoint> to;  // absent when the host is not an IPv4 address
  boost::system::error_code addressError;
};

// The packets of one frame. Every send holds the batch, so the bytes live until the system is done
// with them even when the transport stops first.
struct Batch {
  std::uint64_t epoch = 0;
  std::vector<Datagram> datagrams;
  std::size_t remaining = 0;
  std::optional<std::string> failure;  // the first send failure of the frame
};

Datagram datagramTo(const std::string& host, std::uint16_t port, std::vector<std::uint8_t> bytes) {
  Datagram datagram;
  datagram.bytes = std::move(bytes);
  const auto address = asio::ip::make_address_v4(host, datagram.addressError);
  if (!datagram.addressError) datagram.to = udp::endpoint(address, port);
  return datagram;
}

}  // namespace

struct EthernetTransport::Core : std::enable_shared_from_this<Core> {
  Core(asio::io_context& io, FrameSource& source, StatusCallback onStatus, EthernetOptions options,
       std::ostream& log)
      : io(io), source(source), onStatus(std::move(onStatus)), options(options), log(log), timer(io) {
    const double fps = options.framesPerSecond > 0 ? options.framesPerSecond : 30;
    period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  }

  asio::io_context& io;
  FrameSource& source;
  StatusCallback onStatus;
  EthernetOptions options;
  std::ostream& log;

  std::optional<udp::socket> socket;
  asio::steady_timer timer;
  Clock::duration period{};
  Clock::time_point nextTick;
  // Each socket gets a new epoch; completions from an earlier socket are ignored.
  std::uint64_t epoch = 0;
  // Not reset by stop: a node sees one sequence for the life of the console.
  int artNetSequence = 0;
  std::map<std::string, int> ddpSequence;
  std::shared_ptr<Batch> inFlight;
  Clock::time_point inFlightSince;
  TransportStatus status;

  void start() {
    if (socket) return;
    udp::socket opened(io);
    boost::system::error_code error;
    opened.open(udp::v4(), error);
    if (error) throw UserError("Could not open a network socket for lighting output. " + error.message());
    // A subnet broadcast address (192.168.1.255) is a valid node address in the show; without this
    // option every send to it fails with EACCES.
    opened.set_option(asio::socket_base::broadcast(true), error);
    socket.emplace(std::move(opened));
    ++epoch;
    ddpSequence.clear();
    inFlight.reset();
    nextTick = Clock::now();
    frame();
    scheduleTick();
  }

  void stop() {
    timer.cancel();
    if (socket) {
      boost::system::error_code ignored;
      socket->close(ignored);
      socket.reset();
    }
    ++epoch;
    ddpSequence.clear();
    inFlight.reset();
    report({false, std::nullopt});
  }

  void scheduleTick() {
    // A fixed grid keeps the average at the frame rate; a tick that is late by a whole period or
    // more gives up the missed slots rather than sending a burst.
    const auto now = Clock::now();
    nextTick += period;
    if (nextTick <= now) nextTick += ((now - nextTick) / period + 1) * period;
    timer.expires_at(nextTick);
    timer.async_wait([weak = weak_from_this(), epoch = epoch](const boost::system::error_code& error) {
      auto self = weak.lock();
      if (error || !self || self->epoch != epoch || !self->socket) return;
      self->frame();
      self->scheduleTick();
    });
  }

  // Never throws: a failure while building or sending a frame becomes the status and a log line,
  // and the timer goes on, so a later frame can recover.
  void frame() {
    try {
      // A frame the system has not finished sending yet would only queue more behind it. Sends
      // that wait for room forever (a link that went down with its queue full) are a failure too,
      // not a quiet "transmitting".
      if (inFlight) {
        if (Clock::now() - inFlightSince >= kStallLimit) {
          report({false, errorCodeText(make_error_code(asio::error::would_block))});
        }
        return;
      }
      auto batch = buildFrame();
      if (batch->datagrams.empty()) return;
      send(batch);
    } catch (const std::exception& failure) {
      report({false, std::string(failure.what())});
    } catch (...) {
      report({false, std::string("Ethernet output failed.")});
    }
  }

  std::shared_ptr<Batch> buildFrame() {
    auto batch = std::make_shared<Batch>();
    batch->epoch = epoch;
    const double time = source.now();

    const auto routes = source.artNetRoutes();
    if (!routes.empty()) {
      const UniverseFrames frames = source.frames(time);
      artNetSequence = artNetSequence % 255 + 1;
      for (const ArtNetRoute& route : routes) {
        const auto levels = frames.find(route.universe);
        if (levels == frames.end()) {
          throw std::runtime_error("Universe " + std::to_string(route.universe) + " has no DMX frame.");
        }
        const ArtDmxPacket packet =
            buildArtDmx(route.portAddress, static_cast<std::uint8_t>(artNetSequence), levels->second);
        batch->datagrams.push_back(datagramTo(route.host, options.artNetPort,
                                              std::vector<std::uint8_t>(packet.begin(), packet.end())));
      }
    }

    const auto controllers = source.pixelControllers();
    if (!controllers.empty()) {
      PixelFrames pixels = source.pixelFrames(time);
      for (const PixelController& controller : controllers) {
        const auto buffer = pixels.find(controller.id);
        if (buffer == pixels.end()) {
          throw std::runtime_error("Pixel controller " + controller.id + " has no pixel frame.");
        }
        int& sequence = ddpSequence[controller.id];
        DdpPackets packets = buildDdpPackets(buffer->second, controller.bytesPerPixel, sequence);
        sequence = packets.lastSequence;
        for (auto& packet : packets.packets) {
          batch->datagrams.push_back(datagramTo(controller.host, options.ddpPort, std::move(packet)));
        }
      }
    }
    return batch;
  }

  void send(const std::shared_ptr<Batch>& batch) {
    inFlight = batch;
    inFlightSince = Clock::now();
    batch->remaining = batch->datagrams.size();
    for (Datagram& datagram : batch->datagrams) {
      if (!datagram.to) {
        completeSend(batch, datagram.addressError);
        continue;
      }
      // Asio sends at once when the socket has room and otherwise waits until it is writable, so a
      // frame larger than the send buffer (16 controllers of 4096 RGBW pixels are about 290 KB) is
      // delayed, never reported as a network failure. The sends are queued in order.
      socket->async_send_to(
          asio::buffer(datagram.bytes), *datagram.to,
          [weak = weak_from_this(), batch](const boost::system::error_code& error, std::size_t) {
            if (auto self = weak.lock()) self->completeSend(batch, error);
          });
    }
  }

  void completeSend(const std::shared_ptr<Batch>& batch, const boost::system::error_code& error) {
    if (batch->epoch != epoch) return;
    if (error && !batch->failure) batch->failure = errorCodeText(error);
    if (--batch->remaining > 0) return;
    if (inFlight == batch) inFlight.reset();
    report({!batch->failure, batch->failure});
  }

  void report(const TransportStatus& next) {
    if (next == status) return;
    status = next;
    if (status.error) log << "Ethernet output failed: " << *status.error << std::endl;
    if (!onStatus) return;
    try {
      onStatus(status);
    } catch (const std::exception& failure) {
      log << "Ethernet output status could not be delivered: " << failure.what() << std::endl;
    }
  }
};

EthernetTransport::EthernetTransport(asio::io_context& io, FrameSource& source, StatusCallback onStatus,
                                     EthernetOptions options, std::ostream& log)
    : core_(std::make_shared<Core>(io, source, std::move(onStatus), options, log)) {}

EthernetTransport::~EthernetTransport() {
  core_->timer.cancel();
  if (core_->socket) {
    boost::system::error_code ignored;
    core_->socket->close(ignored);
  }
}

void EthernetTransport::start() {
  core_->start();
}
void EthernetTransport::stop() {
  core_->stop();
}
bool EthernetTransport::started() const {
  return core_->socket.has_value();
}
TransportStatus EthernetTransport::status() const {
  return core_->status;
}
std::ostream& EthernetTransport::defaultLog() {
  return std::cerr;
}

}  // namespace pellora::output
