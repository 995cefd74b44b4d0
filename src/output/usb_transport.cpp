#include "output/usb_transport.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "common/errors.hpp"
#include "platform/thread_priority.hpp"
#include "show/value_rules.hpp"

namespace pellora::output {

using Clock = std::chrono::steady_clock;

namespace {

constexpr platform::SerialLineState kIdle{false, false, false};
constexpr platform::SerialLineState kBreak{true, false, false};

bool isFtdiOrUnknown(const std::optional<std::string>& vendorId) {
  if (!vendorId) return true;
  std::string_view id = *vendorId;
  if (id.size() > 2 && id[0] == '0' && (id[1] == 'x' || id[1] == 'X')) id.remove_prefix(2);
  std::string lower(id);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "0403";
}

std::string notFound(const std::string& path) {
  return "USB port " + path + " was not found. Reconnect the interface and scan again.";
}

std::string cannotOpen(const std::string& path, const std::string& cause) {
  return "Could not open " + path + ". Close other software using the port and check the FTDI driver. " +
         cause;
}

// What the stream thread and the event loop share. Everything below the mutex is guarded by it.
struct Stream {
  Stream(asio::io_context& io, UsbOutputSetting setting)
      : setting(std::move(setting)), busy(asio::make_work_guard(io)), io(&io) {}

  const UsbOutputSetting setting;
  std::thread thread;
  // The thread will post to the loop, so the loop has work while the stream is known to it.
  asio::executor_work_guard<asio::io_context::executor_type> busy;

  std::mutex mutex;
  std::condition_variable changed;
  asio::io_context* io;  // null once nobody on the loop listens any more
  bool stopRequested = false;
  bool openDone = false;
  std::exception_ptr openFailure;
  bool finished = false;
  std::shared_ptr<asio::steady_timer> waiter;  // the loop's wait for openDone or finished

  // Runs fn on the loop, unless the loop no longer listens. Caller holds the mutex.
  template <typename Fn>
  void postLocked(Fn&& fn) {
    if (io) asio::post(*io, std::forward<Fn>(fn));
  }
  // Wakes the loop's wait, if any. Caller holds the mutex.
  void wakeLoopLocked() {
    if (waiter) postLocked([timer = waiter] { timer->cancel(); });
  }
  void requestStop() {
    std::lock_guard lock(mutex);
    stopRequested = true;
    changed.notify_all();
  }
  bool stopping() {
    std::lock_guard lock(mutex);
    return stopRequested;
  }
  // Sleeps until the time; false when the stop signal ended the sleep early.
  bool sleepUntil(Clock::time_point until) {
    std::unique_lock lock(mutex);
    return !changed.wait_until(lock, until, [&] { return stopRequested; });
  }
};

}  // namespace

std::vector<UsbPortEntry> listUsbPorts(platform::SerialFacility& facility) {
  std::vector<platform::SerialPortInfo> ports;
  try {
    ports = facility.listPorts();
  } catch (const platform::SerialUnavailable& failure) {
    throw UserError(failure.what());
  }
  std::vector<UsbPortEntry> entries;
  for (const auto& port : ports) {
    if (!show::isSerialPortPath(json::Value(port.path)) || !isFtdiOrUnknown(port.vendorId)) continue;
    entries.push_back({port.path, port.manufacturer.value_or("")});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const UsbPortEntry& a, const UsbPortEntry& b) {
    return platform::naturalLess(a.path, b.path);
  });
  return entries;
}

struct UsbTransport::Core : std::enable_shared_from_this<Core> {
  Core(asio::io_context& io, FrameSource& source, StatusCallback onStatus,
       std::shared_ptr<platform::SerialFacility> facility, UsbOptions options, std::ostream& log)
      : io(io),
        source(source),
        onStatus(std::move(onStatus)),
        facility(std::move(facility)),
        options(options),
        log(log) {}

  ~Core() {
    if (stream) finish(stream, waitForFinishBlocking(*stream));
  }

  asio::io_context& io;
  FrameSource& source;
  StatusCallback onStatus;
  std::shared_ptr<platform::SerialFacility> facility;
  UsbOptions options;
  std::ostream& log;

  std::shared_ptr<Stream> stream;  // running, or failed and waiting for a disarm
  TransportStatus status;

  void report(const TransportStatus& next) {
    if (next == status) return;
    status = next;
    if (status.error) log << *status.error << std::endl;
    if (!onStatus) return;
    try {
      onStatus(status);
    } catch (const std::exception& failure) {
      log << "USB output status could not be delivered: " << failure.what() << std::endl;
    }
  }

  // Waits on the loop until ready() holds (checked under the stream's mutex) or the limit passes.
  asio::awaitable<bool> waitOnLoop(const std::shared_ptr<Stream>& s, std::function<bool()> ready,
                                   std::chrono::milliseconds limit) {
    auto timer = std::make_shared<asio::steady_timer>(io, Clock::now() + limit);
    {
      std::lock_guard lock(s->mutex);
      if (ready()) co_return true;
      s->waiter = timer;
    }
    boost::system::error_code ignored;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    std::lock_guard lock(s->mutex);
    s->waiter.reset();
    co_return ready();
  }

  bool waitForFinishBlocking(Stream& s) {
    std::unique_lock lock(s.mutex);
    s.stopRequested = true;
    s.changed.notify_all();
    return s.changed.wait_for(lock, options.stopLimit, [&] { return s.finished; });
  }

  // Forgets a stream whose thread has ended, or leaves a hung one to end on its own.
  void finish(const std::shared_ptr<Stream>& s, bool ended) {
    {
      std::lock_guard lock(s->mutex);
      s->io = nullptr;
    }
    s->busy.reset();
    if (!s->thread.joinable()) return;
    if (ended) {
      s->thread.join();
    } else {
      log << "USB output on " << s->setting.path
          << " did not stop in time; the port is released once the interface responds." << std::endl;
      s->thread.detach();
    }
  }

  asio::awaitable<void> start(UsbOutputSetting setting) {
    if (stream) {
      {
        std::lock_guard lock(stream->mutex);
        if (!stream->finished) co_return;
      }
      finish(stream, true);  // a failed stream still waiting for its disarm
      stream.reset();
    }
    auto s = std::make_shared<Stream>(io, std::move(setting));
    stream = s;
    s->thread = std::thread(&Core::run, s, facility, options, weak_from_this());
    const bool answered = co_await waitOnLoop(
        s, [&] { return s->openDone; }, options.openLimit);
    std::exception_ptr failure;
    {
      std::lock_guard lock(s->mutex);
      failure = s->openFailure;
    }
    if (answered && !failure) co_return;
    if (stream == s) stream.reset();
    s->requestStop();
    finish(s, answered);
    if (!answered) throw UserError(cannotOpen(s->setting.path, "The interface did not respond."));
    std::rethrow_exception(failure);
  }

  asio::awaitable<void> stop() {
    if (auto s = stream) {
      s->requestStop();
      const bool ended = co_await waitOnLoop(
          s, [&] { return s->finished; }, options.stopLimit);
      if (stream == s) stream.reset();
      finish(s, ended);
    }
    report({false, std::nullopt});
  }

  // On the stream thread: the engine's levels of the stream's universe, read directly (the frame
  // source is safe to use from any thread), so a busy event loop never delays a DMX packet.
  static std::optional<UniverseLevels> fetchFrame(const std::shared_ptr<Stream>& s,
                                                  std::weak_ptr<Core> owner) {
    {
      std::lock_guard lock(s->mutex);
      if (s->stopRequested) return std::nullopt;
    }
    auto self = owner.lock();
    if (!self) throw std::runtime_error("The console is closing.");
    UniverseFrames frames;
    self->source.frames(self->source.now(), frames);
    const auto found = frames.find(s->setting.universe);
    if (found == frames.end()) {
      throw std::runtime_error("Universe " + std::to_string(s->setting.universe) + " has no DMX frame.");
    }
    return found->second;
  }

  static void postStatus(const std::shared_ptr<Stream>& s, std::weak_ptr<Core> owner, TransportStatus next) {
    std::lock_guard lock(s->mutex);
    s->postLocked([s, owner, next = std::move(next)] {
      auto self = owner.lock();
      if (self && self->stream == s) self->report(next);
    });
  }

  // The stream thread: find and open the port, then send frames until stopped or failed.
  static void run(std::shared_ptr<Stream> s, std::shared_ptr<platform::SerialFacility> facility,
                  UsbOptions options, std::weak_ptr<Core> owner) {
    platform::raiseTimedOutputPriority();
    const std::string& path = s->setting.path;
    std::unique_ptr<platform::SerialPort> port;
    std::exception_ptr openFailure;
    try {
      const auto ports = listUsbPorts(*facility);
      // Exact comparison: "com3" is a valid setting but not the port the system calls "COM3".
      if (std::none_of(ports.begin(), ports.end(), [&](const UsbPortEntry& p) { return p.path == path; })) {
        throw UserError(notFound(path));
      }
      try {
        port = facility->open(path);
        port->setLineState(kIdle);
      } catch (const std::exception& failure) {
        if (port) closeQuietly(*port);
        throw UserError(cannotOpen(path, failure.what()));
      }
    } catch (const UserError&) {
      openFailure = std::current_exception();
    } catch (const std::exception& failure) {
      openFailure = std::make_exception_ptr(UserError(cannotOpen(path, failure.what())));
    }
    {
      std::lock_guard lock(s->mutex);
      s->openDone = true;
      s->openFailure = openFailure;
      if (openFailure) s->finished = true;
      s->wakeLoopLocked();
    }
    if (openFailure) return;

    sendFrames(*port, s, options, owner);
    closeQuietly(*port);

    std::lock_guard lock(s->mutex);
    s->finished = true;
    s->changed.notify_all();
    s->wakeLoopLocked();
  }

  static void sendFrames(platform::SerialPort& port, const std::shared_ptr<Stream>& s,
                         const UsbOptions& options, const std::weak_ptr<Core>& owner) {
    std::array<std::uint8_t, 1 + kUniverseSlots> packet{};  // slot 0: start code 0
    bool reported = false;
    try {
      for (;;) {
        // The levels are fetched before the break so that a busy event loop can delay the frame but
        // never stretch the mark after break.
        const auto levels = fetchFrame(s, owner);
        if (!levels) break;
        std::copy(levels->begin(), levels->end(), packet.begin() + 1);

        port.setLineState(kBreak);
        // Measured after the break is on, so the break and the frame period are never short.
        const auto frameStart = Clock::now();
        const auto deadline = frameStart + options.framePeriod;
        if (!s->sleepUntil(frameStart + options.breakTime)) break;
        port.setLineState(kIdle);
        if (!s->sleepUntil(Clock::now() + options.markAfterBreak)) break;

        port.write(packet, options.ioLimit);
        const auto wireEnd = Clock::now() + kDmxWireTime;
        port.drain(options.ioLimit);
        if (s->stopping()) break;
        if (!reported) {
          postStatus(s, owner, {true, std::nullopt});
          reported = true;
        }
        // The adapter may still be shifting out its own buffer when the driver's queue is empty;
        // the next break waits for the frame's wire time as well as the frame period.
        if (!s->sleepUntil(std::max(deadline, wireEnd))) break;
      }
    } catch (const std::exception& failure) {
      if (!s->stopping())
        postStatus(s, owner, {false, "USB output stopped on " + s->setting.path + ". " + failure.what()});
    }
  }

  static void closeQuietly(platform::SerialPort& port) {
    try {
      port.setLineState(kIdle);
    } catch (...) {
    }
    try {
      port.close();
    } catch (...) {
    }
  }
};

UsbTransport::UsbTransport(asio::io_context& io, FrameSource& source, StatusCallback onStatus,
                           std::shared_ptr<platform::SerialFacility> facility, UsbOptions options,
                           std::ostream& log)
    : core_(std::make_shared<Core>(io, source, std::move(onStatus), std::move(facility), options, log)) {}

UsbTransport::~UsbTransport() = default;

std::vector<UsbPortEntry> UsbTransport::listPorts() {
  return listUsbPorts(*core_->facility);
}

asio::awaitable<void> UsbTransport::start(UsbOutputSetting setting) {
  // Holding the core keeps it alive across the waits even if the transport is destroyed meanwhile.
  auto core = core_;
  co_await core->start(std::move(setting));
}

asio::awaitable<void> UsbTransport::stop() {
  auto core = core_;
  co_await core->stop();
}

bool UsbTransport::streaming() const {
  if (!core_->stream) return false;
  std::lock_guard lock(core_->stream->mutex);
  return !core_->stream->finished;
}

TransportStatus UsbTransport::status() const {
  return core_->status;
}
std::ostream& UsbTransport::defaultLog() {
  return std::cerr;
}

}  // namespace pellora::output
