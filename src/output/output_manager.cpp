/*
 * Arms, switches and stops the output transports. setOutput checks the request, raises switching_
 * and hands over to arm or stopActive, while setTransport records the result in transport_ and
 * mirrors it into the engine's armed flag. Both transports read frames through the shared source_,
 * and their status changes lead to onChange_, after which outputStatus gives the current state.
 * stopActive picks its transport by transport_, so it has to run before setTransport clears it.
 */
#include "output/output_manager.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/errors.hpp"

namespace pellora::output {

namespace {

constexpr const char* kShuttingDown = "The console is shutting down.";
constexpr const char* kSwitching = "Output is switching. Try again in a moment.";

bool hasEthernetOutput(const json::Value& show) {
  return !artNetRoutesOf(show).empty() || !pixelControllersOf(show).empty();
}

}  // namespace

std::string transportName(Transport transport) {
  return transport == Transport::usb ? "usb" : "ethernet";
}

// The transport callbacks drop the status they receive and only signal a change, since
// outputStatus asks the transport again. The class declares source_ and serial_ before the
// transports, so they exist when those are built and outlive them.
OutputManager::OutputManager(asio::io_context& io, playback::SharedEngine& engine,
                             OutputManagerOptions options, std::function<void()> onChange, std::ostream& log)
    : io_(io),
      engine_(engine),
      onChange_(std::move(onChange)),
      log_(log),
      serial_(options.serial ? options.serial : platform::systemSerialFacility()),
      source_(engine),
      ethernet_(
          io, source_, [this](const TransportStatus&) { onChange_(); }, options.ethernet, log),
      usb_(
          io, source_, [this](const TransportStatus&) { onChange_(); }, serial_, options.usb, log) {}

OutputManager::~OutputManager() = default;

TransportStatus OutputManager::activeStatus() const {
  // With nothing armed this reads the Ethernet transport's status.
  return transport_ == Transport::usb ? usb_.status() : ethernet_.status();
}

json::Object OutputManager::outputStatus() {
  json::Object status = statusJson(activeStatus());
  status["transport"] = transport_ ? json::Value(transportName(*transport_)) : json::Value(nullptr);
  json::Array protocols;
  {
    auto engine = engine_.lock();
    if (!artNetRoutesOf(engine->show()).empty()) protocols.emplace_back("Art-Net");
    if (!pixelControllersOf(engine->show()).empty()) protocols.emplace_back("DDP");
  }
  status["protocols"] = std::move(protocols);
  return status;
}

void OutputManager::setTransport(std::optional<Transport> transport) {
  transport_ = transport;
  {
    // The engine lock ends with this block, before onChange_ runs, so a callback that calls
    // outputStatus can take it again.
    auto engine = engine_.lock();
    engine->setArmed(transport.has_value());
    engine->setSequence(engine->sequence() + 1);
  }
  onChange_();
}

asio::awaitable<void> OutputManager::setOutput(const json::Value* armed, const json::Value* transport,
                                               json::Value savedShow,
                                               std::function<void()> switchToSavedShow) {
  if (!armed || !armed->is_bool()) throw UserError("Invalid output setting.");
  if (closing_ || installing_) throw UserError(kShuttingDown, UserError::Kind::unavailable);
  if (switching_) throw UserError(kSwitching, UserError::Kind::conflict);
  const bool arming = armed->get_bool();
  Transport wanted = Transport::ethernet;
  if (arming) {
    // Only an absent transport takes the default; any other value must name one.
    const auto name = transport ? json::stringOf(*transport) : std::optional<std::string_view>("ethernet");
    if (name == "usb") {
      wanted = Transport::usb;
    } else if (name != "ethernet") {
      throw UserError("Choose Ethernet or USB output.");
    }
    // Asking again for the transport already armed passes here and ends at the armed check below
    // without restarting it.
    if (transport_ && *transport_ != wanted) {
      throw UserError("Disarm the current output before switching between Ethernet and USB.",
                      UserError::Kind::conflict);
    }
    // arm dereferences usbOutputOf of the same show without checking, and relies on this test.
    if (wanted == Transport::usb && !usbOutputOf(savedShow)) {
      throw UserError("Save a USB port and universe in Settings → USB output first.");
    }
    if (wanted == Transport::ethernet && !hasEthernetOutput(savedShow)) {
      throw UserError("Configure an Art-Net route or a pixel controller.");
    }
  }
  if (engine_.lock()->armed() == arming) co_return;
  if (arming && switchToSavedShow) switchToSavedShow();

  // No wait lies between the switching_ test and this line, so two requests on the event loop
  // cannot both get through.
  switching_ = true;
  std::exception_ptr failure;
  try {
    if (arming) {
      co_await arm(wanted, savedShow);
    } else {
      co_await stopActive();
      setTransport(std::nullopt);
    }
  } catch (...) {
    // Kept and rethrown once the flag is cleared, since a switching_ left true would refuse later
    // requests and keep shutdownOutput waiting.
    failure = std::current_exception();
  }
  switching_ = false;
  if (failure) std::rethrow_exception(failure);
}

asio::awaitable<void> OutputManager::arm(Transport transport, const json::Value& savedShow) {
  // Armed before the first frame, so that the engine refuses patch changes from then on.
  setTransport(transport);
  std::optional<std::string> failure;
  try {
    if (transport == Transport::usb) {
      // Made before it is awaited: GCC 12 may destroy temporaries of a co_await expression twice.
      auto starting = usb_.start(*usbOutputOf(savedShow));
      co_await std::move(starting);
    } else {
      ethernet_.start();
    }
  } catch (const std::exception& error) {
    // A catch block may not contain co_await, so the message is kept and the rollback runs after
    // it.
    failure = error.what();
  }
  if (!failure) co_return;
  co_await stopActive();
  setTransport(std::nullopt);
  throw UserError(*failure);
}

asio::awaitable<void> OutputManager::stopActive() {
  if (transport_ == Transport::usb) {
    co_await usb_.stop();
  } else {
    ethernet_.stop();
  }
}

asio::awaitable<void> OutputManager::shutdownOutput() {
  // Set before the wait, so that setOutput refuses new requests and the loop below has only the
  // running one to outlast.
  closing_ = true;
  // A switching operation ends within the transports' own start and stop limits; its outcome does
  // not matter here.
  asio::steady_timer pause(io_);
  while (switching_) {
    pause.expires_after(std::chrono::milliseconds(10));
    boost::system::error_code ignored;
    co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  co_await stopActive();
}

std::vector<UsbPortEntry> OutputManager::listUsbPorts() {
  return usb_.listPorts();
}

OutputHandover OutputManager::captureHandover(const json::Value& savedShow) {
  OutputHandover handover;
  handover.transport = transport_;
  if (!transport_) return handover;
  auto engine = engine_.lock();
  // At a cue boundary the check only answers whether the change touches output; it never refuses.
  playback::PlaybackEngine::CheckOptions options;
  options.cueBoundary = true;
  // The check and the look share one lock, so both see the same engine state. If the check returns
  // a finding, the transport is still handed over, but without a look.
  if (!engine->checkShow(savedShow, options)) handover.look = engine->handoffLook();
  return handover;
}

}  // namespace pellora::output
