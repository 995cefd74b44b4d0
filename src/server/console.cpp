/*
 * Assembles the booth's server on one event loop and takes it through start-up, running and
 * shut-down. The constructor loads the saved state, builds the engine and then the output manager
 * that uses it, and installs gates and routes, but serves nothing until listen() binds the port.
 * From then on requests enter through handle(), while engine callbacks are posted to the loop
 * before they touch timers or streams. An update hand-over restores sessions in the constructor
 * and lighting output only after listening. close() sets the closing flag that the timers and
 * housekeeping test, and finishClose() reports the end once output has stopped.
 */
#include "server/console.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <iostream>
#include <thread>

#include "common/crypto.hpp"
#include "common/state_store.hpp"
#include "server/access/sign_in_routes.hpp"
#include "server/access/signed_in_user.hpp"
#include "server/access/user_routes.hpp"
#include "server/http/http_error.hpp"
#include "server/http/security.hpp"
#include "server/http/static_files.hpp"
#include "server/installation.hpp"
#include "server/live/console_view.hpp"
#include "server/live/live_routes.hpp"
#include "server/live/output_routes.hpp"
#include "server/network_addresses.hpp"
#include "server/show_api/show_record.hpp"
#include "server/show_api/show_routes.hpp"

namespace pellora::server {

namespace {

constexpr std::chrono::seconds kHousekeepingPeriod{15};
// A line starting with a colon is a comment in an event stream, so browsers keep the connection
// open without raising an event.
constexpr const char* kHeartbeat = ": heartbeat\n\n";

std::size_t hashingThreads() {
  // Leave a core to the event loop and the output.
  unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0, and subtracting from that would wrap round to a huge
  // count, hence the test. 0 or 1 core gives 1 thread, 4 cores give 3, and 16 cores are capped at
  // 4.
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
}

// A gate refuses a request by throwing and lets it pass by returning. The lambdas keep a reference
// to the state, so it must outlive the router; Console declares state_ before router_ for that
// order of destruction.
void installGates(ApiRouter& router, ConsoleState& state) {
  router.gate(kGateUpdateRestart, [&state](const Request&) {
    if (state.restartingForUpdate) {
      throw HttpError(503, "The booth is restarting to install an update.");
    }
  });
  router.gate(kGateSameOrigin, [&state](const Request& request) { checkSameOrigin(request, state.names); });
  router.gate(kGateSignedIn, [&state](const Request& request) { requireUser(state, request, false); });
  router.gate(kGateAdministrator, [&state](const Request& request) { requireUser(state, request, true); });
  router.gate(kGatePairedUsers, [&state](const Request& request) {
    // Matches the path itself or anything below it, so a path such as /api/users-export would not
    // be caught.
    bool usersPath = request.path() == "/api/users" || request.path().starts_with("/api/users/");
    if (usersPath && pairedWithMembers(state)) {
      throw HttpError(409, "Manage paired booth users in the church workspace.");
    }
  });
}

}  // namespace

Console::Console(asio::io_context& io, ConsoleConfig config, std::ostream& log)
    : io_(io),
      log_(log),
      streams_(io.get_executor()),
      server_(
          io.get_executor(), [this](Request& request) { return handle(request); },
          ServerSettings{config.requestTimeout, 16 * 1024}, log),
      housekeepingTimer_(io),
      cueTimer_(io) {
  // The config is moved only here, after the initializer list has read requestTimeout from it.
  state_.config = std::move(config);
  state_.log = &log_;
  state_.names.publicOrigin = state_.config.publicOrigin;
  state_.names.interfaceAddresses = ownAddressTexts;
  state_.hasher = std::make_unique<PasswordHasher>(hashingThreads());
  // Worked out at each call, so the list is empty until listen() has set bound_.
  state_.lanAddresses = [this] { return addresses().lanAddresses; };
  state_.streams = &streams_;
  state_.hooks.broadcastUpdate = [this] { broadcast(state_, false); };
  state_.hooks.endStreams = [this](const json::Value& lastEvent) { streams_.endAll(eventText(lastEvent)); };

  // In the order of start-up: sign-in state, identity, show record, engine, hand-over, output.
  loadSignInState(state_);
  loadInstallation(state_.installationFile());
  state_.showRecord = loadShowRecord(state_.showFile(), state_.config.sample);
  if (state_.config.triggerKey) state_.triggerKeyDigest = crypto::sha256Hex(*state_.config.triggerKey);

  playback::EngineOptions engineOptions;
  // The engine calls back with its lock held, on whichever thread sampled it: only post from here.
  engineOptions.onCueChange = [this] {
    asio::post(io_, [this] {
      broadcast(state_, false);
      state_.engine->prepareUpcomingCue();
    });
  };
  // The timer is not safe to use from several threads, so the engine's request is carried to the
  // loop, where cueTimer_ is handled.
  engineOptions.setCueTimer = [this](std::optional<double> delay) {
    asio::post(io_, [this, delay] { armCueTimer(delay); });
  };
  // Must exist before the output manager, which is given a reference to it.
  state_.engine = std::make_unique<playback::SharedEngine>(state_.savedShow(), std::move(engineOptions));
  if (state_.config.resume) {
    try {
      resume_ = handoverFromJson(*state_.config.resume);
      state_.sessions.sessions = resume_->sessions;
      state_.sessions.liveControlToken = resume_->controllerToken;
      // Numbering continues after the previous process: a handed-over 41 starts here at 42.
      state_.engine->lock()->setSequence(resume_->sequence + 1);
    } catch (const std::exception& failure) {
      log_ << "The update hand-over was not used: " << failure.what() << std::endl;
      // Without the hand-over, listen() skips re-arming and the booth starts normally.
      resume_.reset();
    }
  }

  output::OutputManagerOptions outputOptions;
  outputOptions.ethernet.artNetPort = state_.config.artNetPort;
  outputOptions.ethernet.ddpPort = state_.config.ddpPort;
  state_.output = std::make_unique<output::OutputManager>(
      io, *state_.engine, outputOptions, [this] { broadcast(state_, false); }, log_);

  installGates(router_, state_);
  router_.on("GET /api/health", [](Request&) -> asio::awaitable<Reply> {
    co_return jsonReply(200, json::Object{{"ok", true}});
  });
  installSignInRoutes(router_, state_);
  installUserRoutes(router_, state_);
  installLiveRoutes(router_, state_);
  installShowRoutes(router_, state_);
  installOutputRoutes(router_, state_);
}

Console::~Console() {
  close();
  state_.hasher->stop();
}

asio::ip::tcp::endpoint Console::listen() {
  bound_ = server_.listen(state_.config.host, state_.config.port);
  // Only once the port is ours: a second start that finds this booth running and hands over to it
  // must not take the temporary file of a save in progress.
  state::removeStrayTemporaries(state_.config.dataDir);
  server_.start();
  asio::co_spawn(io_, housekeeping(), asio::detached);
  if (resume_) {
    UpdateHandover handover = std::move(*resume_);
    resume_.reset();
    // A hand-over without a transport has no output to reconnect; its sessions were already taken
    // over in the constructor.
    if (handover.output.transport) asio::co_spawn(io_, rearm(std::move(handover)), asio::detached);
  }
  return *bound_;
}

// Takes the hand-over by value because the coroutine goes on after listen() has returned. A
// failure is kept for rearmError() and logged, and the console keeps serving.
asio::awaitable<void> Console::rearm(UpdateHandover handover) {
  try {
    // Output is re-armed only against the show it was captured with: a hand-over at revision 12 is
    // refused when the saved show is at 13.
    if (handover.revision != state_.revision() || !handover.output.look) {
      throw HttpError(400, "The saved show changed. Review its output settings before arming.");
    }
    state_.engine->lock()->restoreLook(*handover.output.look);
    // setOutput gets pointers to these two values, which stay alive in the coroutine's frame while
    // it waits.
    const json::Value armed(true);
    const json::Value transport(output::transportName(*handover.output.transport));
    json::Value savedShow = state_.savedShow();
    auto operation = state_.output->setOutput(&armed, &transport, std::move(savedShow), {});
    co_await std::move(operation);
  } catch (const std::exception& failure) {
    rearmError_ = std::string("Could not reconnect lighting output. ") + failure.what();
    log_ << *rearmError_ << std::endl;
  }
}

ConsoleAddresses Console::addresses() const {
  ConsoleAddresses result;
  if (!bound_) {
    return result;
  }
  // Uses the bound port rather than the configured one, since port 0 lets the system choose.
  result.localAddress = localAddress(bound_->address(), bound_->port());
  result.lanAddresses =
      lanAddresses(bound_->address(), bound_->port(), state_.config.publicOrigin, listInterfaceAddresses());
  return result;
}

UpdateHandover Console::captureHandover() {
  UpdateHandover handover;
  handover.sessions = state_.sessions.sessions;
  handover.controllerToken = state_.sessions.liveControlToken;
  handover.revision = state_.revision();
  handover.sequence = state_.engine->lock()->sequence();
  handover.output = state_.output->captureHandover(state_.savedShow());
  return handover;
}

void Console::armCueTimer(std::optional<double> delay) {
  if (closing_ || !delay) {
    cueTimer_.cancel();
    return;
  }
  // The delay is in milliseconds: 12.5 becomes 12500 microseconds, and a negative delay fires at
  // once. Setting a new expiry cancels the earlier wait, so one cue wait at most is pending.
  cueTimer_.expires_after(std::chrono::microseconds(static_cast<std::int64_t>(std::max(0.0, *delay) * 1000)));
  cueTimer_.async_wait([this](const boost::system::error_code& error) {
    // closing_ is tested as well because a wait that had already finished cannot be cancelled any
    // more.
    if (error || closing_) return;
    try {
      state_.engine->lock()->runCueTimer();
    } catch (const std::exception& failure) {
      log_ << "The cue sequence could not advance: " << failure.what() << std::endl;
    }
  });
}

void Console::close(std::function<void()> onClosed) {
  if (onClosed) {
    if (closed_) {
      onClosed();
    } else {
      closeWaiters_.push_back(std::move(onClosed));
    }
  }
  // Later calls only add their callback; the shut-down steps below run once.
  if (closing_) return;
  closing_ = true;
  state_.closing = true;
  state_.output->setClosing();
  state_.engine->lock()->endSequence();
  cueTimer_.cancel();
  housekeepingTimer_.cancel();
  streams_.endAll();
  server_.close();
  asio::co_spawn(io_, finishClose(), asio::detached);
}

asio::awaitable<void> Console::finishClose() {
  try {
    auto stopping = state_.output->shutdownOutput();
    co_await std::move(stopping);
  } catch (const std::exception& failure) {
    log_ << "Output did not stop cleanly: " << failure.what() << std::endl;
  }
  // Set even when output failed to stop, so waiters are not left hanging. It comes before the
  // callbacks so that one calling close() again is answered at once, and the list is emptied first
  // so it cannot change while being walked.
  closed_ = true;
  for (auto& waiter : std::exchange(closeWaiters_, {})) waiter();
}

asio::awaitable<Reply> Console::handle(Request& request) {
  if (isBoothComputer(request) || currentUser(state_, request)) request.markTrusted();
  // Paths outside /api/ go to the static files and never reach the router or its gates.
  if (!request.path().starts_with("/api/")) {
    co_return co_await serveStatic(request, state_.config.publicDir);
  }
  co_return co_await router_.dispatch(request);
}

void Console::runHousekeeping() {
  // Ends the log's repeat window, so a count of repeated failures is written even when no other
  // failure follows.
  log_.flush();
  signInHousekeeping(state_);
  // Sent after signInHousekeeping, so the user test sees the sign-in state as that left it.
  streams_.send(kHeartbeat, EventKind::update,
                [this](const Request& request) { return currentUser(state_, request).has_value(); });
}

asio::awaitable<void> Console::housekeeping() {
  while (!closing_) {
    housekeepingTimer_.expires_after(kHousekeepingPeriod);
    boost::system::error_code ec;
    // Cancelling the timer arrives as an error code instead of an exception, and the closing_ test
    // that follows then ends the loop.
    co_await housekeepingTimer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (closing_) {
      co_return;
    }
    try {
      runHousekeeping();
    } catch (const std::exception& failure) {
      log_ << "Housekeeping failed: " << failure.what() << std::endl;
    }
  }
}

}  // namespace pellora::server
