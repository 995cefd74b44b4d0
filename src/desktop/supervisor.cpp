/*
 * Runs one booth process at a time and decides, when it ends, whether to start another or to
 * finish. startChild() launches a release, onMessage() marks it ready or stores its install
 * request, and onChildClosed() acts on that state, normally once both the process and its channel
 * have ended. restart_ carries the revision, resume data and candidate from one child to the next.
 * The handlers share this state without locks, so a single thread must run the io_context.
 */
#include "desktop/supervisor.hpp"

#include <boost/asio/post.hpp>

#include <csignal>
#include <ostream>

#include "common/utf8_path.hpp"
#include "platform/package_layout.hpp"

namespace pellora::desktop {

namespace {

json::Object typed(const char* type) {
  json::Object message;
  message["type"] = type;
  return message;
}

}  // namespace

// State of one run of the booth. Handlers hold it by shared_ptr, so it can outlive its place in
// child_; events of an earlier child are then recognised by comparing the pointers.
struct Supervisor::Child {
  explicit Child(boost::asio::io_context& io) : trialTimer(io), graceTimer(io) {}
  Release release;
  bool trial = false;
  platform::Process process;
  std::shared_ptr<MessageChannel> channel;
  bool ready = false;
  // Its presence when the child closes turns the end into a restart.
  std::optional<json::Value> installRequest;
  boost::asio::steady_timer trialTimer;
  boost::asio::steady_timer graceTimer;
  bool exited = false;
  bool channelClosed = false;
  bool closed = false;
  std::optional<int> exitCode;
};

Supervisor::Supervisor(boost::asio::io_context& io, const ReleaseSelector& selector,
                       SupervisorSettings settings, std::ostream& err)
    : io_(io),
      selector_(selector),
      settings_(settings),
      err_(err),
      signals_(io),
      watcher_(io.get_executor()) {}

Supervisor::~Supervisor() {
  boost::system::error_code ignored;
  signals_.cancel(ignored);
  watcher_.cancel();
}

void Supervisor::start() {
  current_ = selector_.selected();
  if (settings_.handleSignals) {
    signals_.add(SIGINT);
    signals_.add(SIGTERM);
    signals_.async_wait([this](const boost::system::error_code& ec, int) {
      if (!ec) {
        stop();
      }
    });
  }
  startChild();
}

// The flag also covers the gap between two children: a startChild() already posted sees it and
// finishes with 0. A running child is only asked to stop, and the loop goes on until it has
// closed.
void Supervisor::stop() {
  stopping_ = true;
  if (child_ && child_->channel) {
    sendTo(*child_, typed("stop"));
  }
}

void Supervisor::sendTo(Child& child, const json::Value& message) {
  if (child.channel && child.channel->connected()) {
    child.channel->send(message);
  }
}

void Supervisor::startChild() {
  if (stopping_) {
    finish(0);
    return;
  }
  auto child = std::make_shared<Child>(io_);
  child_ = child;
  // A candidate makes this run a trial. current_ keeps the old release until the trial reports
  // ready, so there is something to fall back to.
  child->trial = restart_.candidate.has_value();
  child->release = child->trial ? *restart_.candidate : current_;

  platform::ProcessOptions options;
  options.program = child->release.executable;
  options.arguments = {std::string(platform::kEnvOption), utf8Text(child->release.script),
                       kManagedBoothArgument};
  options.environment = platform::currentEnvironment();
  // Shared streams: the child writes into the same booth log as the supervisor.
  options.input = platform::StandardStream::inherit();
  options.output = platform::StandardStream::inherit();
  options.error = platform::StandardStream::inherit();
  options.hidden = true;
  try {
    platform::MessagePipe pipe = platform::openMessagePipe();
    // The channel owns the parent's end from here on, so only the child's end is closed by hand,
    // whether the start works or fails. A copy left open in this process would keep the channel
    // from noticing that the child has gone.
    child->channel = MessageChannel::adopt(io_.get_executor(), pipe.parent);
    options.channel = pipe.child;
    try {
      child->process = platform::startProcess(options);
    } catch (...) {
      platform::closeHandle(pipe.child);
      throw;
    }
    platform::closeHandle(pipe.child);
  } catch (const std::exception& failure) {
    err_ << "Could not start the booth console: " << failure.what() << std::endl;
    if (child->channel) {
      child->channel->disconnect();
    }
    // Posted so that this call returns before the child is replaced. There is no exit code: a
    // failed trial falls back to current_, and another failed start finishes with 1 unless the
    // supervisor is stopping.
    boost::asio::post(io_, [this, child] { onChildClosed(child, std::nullopt); });
    return;
  }

  // The exit and the end of the channel can come in either order, and the second one calls
  // onChildClosed(). Acting on the exit alone could lose an install request still waiting in the
  // pipe.
  child->channel->start([this, child](const json::Value& message) { onMessage(child, message); },
                        [this, child] {
                          child->channelClosed = true;
                          if (child->exited) {
                            onChildClosed(child, child->exitCode);
                          }
                        });
  watcher_.watch(child->process, [this, child](platform::ExitStatus status) {
    child->exited = true;
    child->exitCode = status.code;
    if (child->channelClosed) {
      onChildClosed(child, child->exitCode);
      return;
    }
    // Messages the child sent just before it ended are still read; a channel that some other
    // process keeps open does not hold the supervisor forever.
    child->graceTimer.expires_after(settings_.channelGrace);
    child->graceTimer.async_wait([child](const boost::system::error_code& ec) {
      if (!ec && child->channel) {
        child->channel->disconnect();
      }
    });
  });

  json::Object start = typed("start");
  if (restart_.resume) {
    start["resume"] = *restart_.resume;
  }
  if (restart_.revision) {
    start["revision"] = *restart_.revision;
  }
  start["trial"] = child->trial;
  sendTo(*child, start);
  if (stopping_) {
    sendTo(*child, typed("stop"));
  }
  if (child->trial) {
    child->trialTimer.expires_after(settings_.trialLimit);
    child->trialTimer.async_wait([child](const boost::system::error_code& ec) {
      // The flag is tested as well because a timer that has already expired can no longer be
      // cancelled, and would kill a booth that just came up. After a kill, the usual exit handling
      // does the fallback.
      if (!ec && !child->ready) {
        child->process.kill();
      }
    });
  }
}

void Supervisor::onMessage(const std::shared_ptr<Child>& child, const json::Value& message) {
  auto type = json::stringOf(json::member(message, "type") ? *json::member(message, "type") : json::Value());
  if (!type) {
    return;
  }
  if (*type == "ready") {
    // While stopping, a trial that comes up late is not made active.
    if (stopping_ || child->ready) {
      return;
    }
    if (child->trial) {
      // The record is written before the child hears that it is installed. If that fails, the
      // child stays unready, so its end leads back to current_; the trial timer still runs and
      // kills it if it does not stop.
      try {
        selector_.activate(child->release);
      } catch (const std::exception& failure) {
        err_ << "Could not save the installed booth release: " << failure.what() << std::endl;
        sendTo(*child, typed("stop"));
        return;
      }
      current_ = child->release;
      sendTo(*child, typed("installed"));
    }
    child->ready = true;
    // Kept until now so that a fallback child could have received it too.
    restart_.resume.reset();
    child->trialTimer.cancel();
  } else if (*type == "install") {
    const json::Value* revision = json::member(message, "revision");
    auto text = revision ? json::stringOf(*revision) : std::nullopt;
    if (text && isRevision(*text) && child->ready) {
      // Only stored: the restart waits until this child has ended. A later valid request replaces
      // an earlier one.
      child->installRequest = message;
    }
  }
}

void Supervisor::onChildClosed(const std::shared_ptr<Child>& child, std::optional<int> code) {
  // This also drops calls that arrive after finish() has cleared child_.
  if (child->closed || child != child_) {
    return;
  }
  child->closed = true;
  child->trialTimer.cancel();
  child->graceTimer.cancel();
  if (child->channel) {
    child->channel->disconnect();
  }
  if (child->installRequest) {
    // Both dereferences rely on onMessage(), which stores a request only when its revision is
    // valid text.
    std::string revision(*json::stringOf(*json::member(*child->installRequest, "revision")));
    const json::Value* resume = json::member(*child->installRequest, "resume");
    restart_.revision = revision;
    restart_.resume = resume ? std::optional<json::Value>(*resume) : std::nullopt;
    // A missing or invalid release starts the current one again, carrying the revision so that its
    // console reports the update as failed.
    restart_.candidate = selector_.candidate(revision);
    boost::asio::post(io_, [this] { startChild(); });
    return;
  }
  if (child->trial && !child->ready) {
    // Only the candidate is cleared. The previous release still gets the revision and resume data,
    // now with `trial` false.
    restart_.candidate.reset();
    boost::asio::post(io_, [this] { startChild(); });
    return;
  }
  // A child that ends with 3 and no install request makes the supervisor return 3; after stop()
  // the result is 0 whatever the child returned.
  finish(stopping_ ? 0 : code.value_or(1));
}

// Cancels the signal wait and the watcher because a pending wait would keep io.run() from
// returning.
void Supervisor::finish(int code) {
  exitCode_ = stopping_ ? 0 : code;
  child_.reset();
  boost::system::error_code ignored;
  signals_.cancel(ignored);
  signals_.clear(ignored);
  watcher_.cancel();
}

int runSupervisor(const ReleaseSelector& selector, const SupervisorSettings& settings, std::ostream& err) {
  boost::asio::io_context io;
  Supervisor supervisor(io, selector, settings, err);
  supervisor.start();
  io.run();
  return supervisor.exitCode().value_or(1);
}

}  // namespace pellora::desktop
