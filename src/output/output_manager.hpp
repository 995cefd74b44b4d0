// Arming: which transport streams the engine's frames (none, Ethernet or USB), the one switching
// operation allowed at a time, the output status clients see, and the look carried across an update
// restart. The engine computes levels whether or not anything is armed; arming only decides whether
// frames leave the console.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "output/engine_frame_source.hpp"
#include "output/ethernet_transport.hpp"
#include "output/usb_transport.hpp"
#include "playback/shared_engine.hpp"

namespace pellora::output {

enum class Transport { ethernet, usb };

std::string transportName(Transport transport);

struct OutputManagerOptions {
  EthernetOptions ethernet;
  UsbOptions usb;
  std::shared_ptr<platform::SerialFacility> serial;  // nullptr: the system's ports
};

// What the update hand-over carries of output: the armed transport and, when the saved show can
// take it, the look on stage at that instant.
struct OutputHandover {
  std::optional<Transport> transport;
  std::optional<playback::HandoffLook> look;
};

class OutputManager {
 public:
  // `onChange` runs on the event loop after every change of the armed transport or of a transport's
  // status (the console broadcasts a state update).
  OutputManager(asio::io_context& io, playback::SharedEngine& engine, OutputManagerOptions options,
                std::function<void()> onChange, std::ostream& log);
  ~OutputManager();
  OutputManager(const OutputManager&) = delete;
  OutputManager& operator=(const OutputManager&) = delete;

  // `setOutput`: arms or disarms with every check, waiting until the transport has started or stopped.
  // `armed` and `transport` are the request's raw values (`transport` nullptr when absent).
  // `savedShow` is the show record's show; `switchToSavedShow` makes the engine play it when the
  // engine still holds a previous show's look. Throws UserError with the sentence (a
  // conflict while another change runs or the other transport is armed, unavailable while closing).
  asio::awaitable<void> setOutput(const json::Value* armed, const json::Value* transport,
                                  json::Value savedShow, std::function<void()> switchToSavedShow);

  json::Object outputStatus();
  // Waits for a switching operation to end (ignoring its failure) and stops the active transport.
  asio::awaitable<void> shutdownOutput();

  bool switching() const { return switching_; }
  bool armed() const { return transport_.has_value(); }
  std::optional<Transport> transport() const { return transport_; }
  void setClosing() { closing_ = true; }
  void setInstalling(bool installing) { installing_ = installing; }

  // Every USB port a DMX interface can be; throws UserError when serial support is missing.
  std::vector<UsbPortEntry> listUsbPorts();

  // The hand-over's output part. `savedShow` is the show record's show.
  OutputHandover captureHandover(const json::Value& savedShow);

 private:
  TransportStatus activeStatus() const;
  void setTransport(std::optional<Transport> transport);
  asio::awaitable<void> arm(Transport transport, const json::Value& savedShow);
  asio::awaitable<void> stopActive();

  asio::io_context& io_;
  playback::SharedEngine& engine_;
  std::function<void()> onChange_;
  std::ostream& log_;
  std::shared_ptr<platform::SerialFacility> serial_;
  EngineFrameSource source_;
  EthernetTransport ethernet_;
  UsbTransport usb_;
  std::optional<Transport> transport_;
  bool switching_ = false;
  bool closing_ = false;
  bool installing_ = false;
};

}  // namespace pellora::output
