#include "server/console.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <thread>

#include "common/errors.hpp"
#include "server/network_addresses.hpp"
#include "server/security.hpp"
#include "server/sign_in_routes.hpp"
#include "server/signed_in_user.hpp"
#include "server/static_files.hpp"
#include "server/user_routes.hpp"

namespace pellora::server {

namespace {

constexpr std::chrono::seconds kHousekeepingPeriod{15};

std::size_t hashingThreads() {
  // Leave a core to the event loop, which also drives DMX output.
  unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
}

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
      server_(
          io.get_executor(), [this](Request& request) { return handle(request); },
          ServerSettings{config.requestTimeout, 16 * 1024}, log),
      housekeepingTimer_(io) {
  state_.config = std::move(config);
  state_.log = &log_;
  state_.names.publicOrigin = state_.config.publicOrigin;
  state_.names.interfaceAddresses = ownAddressTexts;
  state_.hasher = std::make_unique<PasswordHasher>(hashingThreads());
  state_.lanAddresses = [this] { return addresses().lanAddresses; };
  loadSignInState(state_);

  installGates(router_, state_);
  router_.on("GET /api/health", [](Request&) -> asio::awaitable<Reply> {
    json::Object ok;
    ok["ok"] = true;
    co_return jsonReply(200, ok);
  });
  installSignInRoutes(router_, state_);
  installUserRoutes(router_, state_);
}

Console::~Console() {
  close();
  state_.hasher->stop();
}

asio::ip::tcp::endpoint Console::listen() {
  bound_ = server_.listen(state_.config.host, state_.config.port);
  server_.start();
  asio::co_spawn(io_, housekeeping(), asio::detached);
  return *bound_;
}

ConsoleAddresses Console::addresses() const {
  ConsoleAddresses result;
  if (!bound_) {
    return result;
  }
  result.localAddress = localAddress(bound_->address(), bound_->port());
  result.lanAddresses =
      lanAddresses(bound_->address(), bound_->port(), state_.config.publicOrigin, listInterfaceAddresses());
  return result;
}

void Console::close() {
  if (closed_) {
    return;
  }
  closed_ = true;
  housekeepingTimer_.cancel();
  server_.close();
}

asio::awaitable<Reply> Console::handle(Request& request) {
  if (request.path().starts_with("/api/")) {
    co_return co_await router_.dispatch(request);
  }
  co_return co_await serveStatic(request, state_.config.publicDir);
}

asio::awaitable<void> Console::housekeeping() {
  while (!closed_) {
    housekeepingTimer_.expires_after(kHousekeepingPeriod);
    boost::system::error_code ec;
    co_await housekeepingTimer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (closed_) {
      co_return;
    }
    try {
      signInHousekeeping(state_);
    } catch (const std::exception& failure) {
      log_ << "Housekeeping failed: " << failure.what() << std::endl;
    }
  }
}

int runStandaloneConsole(const std::filesystem::path& publicDir, std::ostream& out, std::ostream& err) {
  try {
    asio::io_context io;
    // Caught from here on: a stop that arrives while starting is held until the loop runs.
    asio::signal_set signals(io, SIGINT, SIGTERM);
    ConsoleConfig config =
        readConsoleConfig(processEnvironment(), std::filesystem::current_path(), publicDir);
    Console console(io, std::move(config), err);
    signals.async_wait([&console](const boost::system::error_code& ec, int) {
      if (!ec) {
        console.close();
      }
    });
    console.listen();
    ConsoleAddresses addresses = console.addresses();
    out << "Pellora Lighting · " << addresses.localAddress << "\n";
    for (const auto& address : addresses.lanAddresses) {
      out << "LAN console · " << address << "\n";
    }
    out.flush();
    io.run();
    return 0;
  } catch (const std::exception& failure) {
    err << failure.what() << std::endl;
    return 1;
  }
}

}  // namespace pellora::server
