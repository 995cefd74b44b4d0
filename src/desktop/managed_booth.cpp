/*
 * Runs the console as a child process steered by messages. start() hooks up the channel and the
 * signals, a "start" message leads to onStart, which launches the console and answers "ready", and
 * every way of stopping goes through the channel's disconnect so that the event loop can run dry.
 * The flags started_ and stopping_ settle what happens when a stop and a start overlap. Handlers
 * capture this, so the booth must outlive the io_context's run.
 */
#include "desktop/managed_booth.hpp"

#include <csignal>
#include <ostream>

#include "desktop/browser_environment.hpp"
#include "desktop/ready_report.hpp"
#include "platform/browser.hpp"
#include "platform/process.hpp"

namespace pellora::desktop {

BrowserOpener systemBrowserOpener(std::vector<std::string> envFileNames, std::ostream& out) {
  // The environment is read at each call, not when the opener is made. The stream is held by
  // reference and must outlive the opener.
  return [names = std::move(envFileNames), &out](const std::string& address) {
    if (!platform::openBrowser(address, browserEnvironment(platform::currentEnvironment(), names))) {
      out << "Open " << address << " in your desktop browser." << std::endl;
    }
  };
}

// The signals are registered from construction on, though nothing reacts to them until start().
ManagedBooth::ManagedBooth(boost::asio::io_context& io, platform::NativeHandle channel,
                           const ReleaseSelector& selector, std::filesystem::path publicDir,
                           BrowserOpener openBrowser, std::ostream& out, std::ostream& err)
    : io_(io),
      channel_(MessageChannel::adopt(io.get_executor(), channel)),
      selector_(selector),
      publicDir_(std::move(publicDir)),
      openBrowser_(std::move(openBrowser)),
      out_(out),
      err_(err),
      signals_(io, SIGINT, SIGTERM) {}

void ManagedBooth::start() {
  // Our own disconnect also triggers the closed handler, so stopping_ is checked there to keep an
  // ordinary stop from closing the console twice.
  channel_->start([this](const json::Value& message) { onMessage(message); },
                  [this] {
                    // The supervisor has gone: nobody can stop us any more, so stop now.
                    if (!stopping_) {
                      stopBooth();
                    }
                  });
  signals_.async_wait([this](const boost::system::error_code& ec, int) {
    // Cancelling the signal set completes this wait with an error, which must not count as a
    // signal.
    if (!ec) {
      stopBooth();
    }
  });
}

void ManagedBooth::onMessage(const json::Value& message) {
  const json::Value* type = json::member(message, "type");
  auto text = type ? json::stringOf(*type) : std::nullopt;
  if (!text) {
    return;
  }
  // A repeated "start" is ignored, so at most one console is launched per booth.
  if (*text == "start" && !started_) {
    started_ = true;
    onStart(message);
  } else if (*text == "installed") {
    if (update_) {
      (*update_)["status"] = "installed";
    }
  } else if (*text == "stop") {
    try {
      stopBooth();
    } catch (const std::exception& failure) {
      err_ << failure.what() << std::endl;
      channel_->disconnect();
      exitCode_ = 1;
    }
  }
}

void ManagedBooth::onStart(const json::Value& message) {
  const json::Value* resume = json::member(message, "resume");
  const json::Value* revisionValue = json::member(message, "revision");
  const json::Value* trialValue = json::member(message, "trial");
  auto revision = revisionValue ? json::stringOf(*revisionValue) : std::nullopt;
  bool trial = trialValue != nullptr && trialValue->is_bool() && trialValue->as_bool();
  // A revision marks a start that follows an update. With trial true the status is "restarting";
  // with trial false or absent it is "failed".
  if (revision) {
    json::Object status;
    status["revision"] = *revision;
    status["status"] = trial ? "restarting" : "failed";
    update_ = std::move(status);
  }
  ConsoleStartOptions options;
  // After an update this process must serve by itself, so a console already running is accepted
  // only on an ordinary start.
  options.reuseRunning = !revision.has_value();
  if (resume != nullptr) {
    options.resume = *resume;
  }
  server::StartedConsole started;
  try {
    started = startBoothConsole(io_, publicDir_, options, out_, err_);
  } catch (const std::exception& failure) {
    fail(failure.what());
    return;
  }
  console_ = std::move(started.console);
  // A stop taken while the start was under way found no console and only set the flag; it is
  // carried out now.
  if (stopping_) {
    stopBooth();
    return;
  }
  // After an update restart the page that asked for it reconnects by itself.
  if (!revision) {
    openBrowser_(started.localAddress);
    reportReady(err_);
  }
  // Another process is already serving. Letting go of the channel and the signals leaves this one
  // with nothing to wait for.
  if (!console_) {
    channel_->disconnect();
    boost::system::error_code ignored;
    signals_.cancel(ignored);
    return;
  }
  json::Object ready;
  ready["type"] = "ready";
  channel_->send(ready);
}

// Used when the console did not start: dropping the channel and the signal wait lets the event
// loop end, with exit code 1.
void ManagedBooth::fail(const std::string& message) {
  reportStartFailure(message, err_);
  err_ << message << std::endl;
  channel_->disconnect();
  boost::system::error_code ignored;
  signals_.cancel(ignored);
  exitCode_ = 1;
}

void ManagedBooth::stopBooth() {
  stopping_ = true;
  boost::system::error_code ignored;
  signals_.cancel(ignored);
  // The callback holds the channel itself and not this, and disconnects only once the console has
  // closed. If a start is under way, neither branch runs and onStart finishes the stop.
  if (console_) {
    console_->close([channel = channel_] { channel->disconnect(); });
  } else if (!started_) {
    channel_->disconnect();
  }
}

void ManagedBooth::restartBooth(const std::string& revision, const json::Value& resume) {
  json::Object install;
  install["type"] = "install";
  install["revision"] = revision;
  install["resume"] = resume;
  boost::system::error_code ignored;
  signals_.cancel(ignored);
  // Disconnecting drops queued messages, so it waits for the callback. That callback also runs
  // when the write fails or the channel is already closed, so the booth lets go either way.
  channel_->send(install, [this] {
    channel_->disconnect();
    exitCode_ = 0;
  });
}

}  // namespace pellora::desktop
