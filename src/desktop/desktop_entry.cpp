/*
 * Picks one of three roles for the process and runs it to its exit code. The inherited channel is
 * taken first, then a release selector is sought; both, together with the role argument, lead to a
 * managed booth, a selector alone to the supervisor, and no selector to a console run here. A
 * failure in any role is reported and gives exit code 1.
 */
#include "desktop/desktop_entry.hpp"

#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <ostream>

#include "desktop/console_start.hpp"
#include "desktop/managed_booth.hpp"
#include "desktop/ready_report.hpp"
#include "desktop/release_selector.hpp"
#include "platform/message_pipe.hpp"
#include "platform/package_layout.hpp"
#include "platform/process.hpp"

namespace pellora::desktop {

namespace {

// No supervision: the console runs here, closing on the first interrupt or termination signal.
int runUnsupervised(const DesktopEntry& entry, std::ostream& out, std::ostream& err) {
  // Declared first so that it outlives the signal set and the console, which are destroyed before
  // it.
  boost::asio::io_context io;
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  ConsoleStartOptions options;
  options.reuseRunning = true;
  server::StartedConsole started = startBoothConsole(io, entry.packageRoot / "public", options, out, err);
  systemBrowserOpener(entry.envFileNames, out)(started.localAddress);
  reportReady(err);
  // No console object means that one was already serving, so there is nothing to run here.
  if (!started.console) {
    return 0;
  }
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) {
      started.console->close();
    }
  });
  io.run();
  return 0;
}

}  // namespace

int runDesktopEntry(const DesktopEntry& entry, std::ostream& out, std::ostream& err) {
  // Taken outside the try block so that the handler below can still close it.
  auto inherited = platform::takeInheritedChannel();
  bool ownsChannel = inherited.has_value();
  platform::NativeHandle channel = inherited.value_or(platform::NativeHandle{});
  try {
    auto selector = ReleaseSelector::create(entry.packageRoot, std::filesystem::current_path(),
                                            platform::platformTarget(), systemRunner(err));
    bool managed = !entry.roleArguments.empty() && entry.roleArguments.front() == kManagedBoothArgument;
    if (selector && managed && ownsChannel) {
      boost::asio::io_context io;
      // The booth takes over the handle from here on; clearing the flag keeps the catch block from
      // closing it a second time.
      ownsChannel = false;
      ManagedBooth booth(io, channel, *selector, entry.packageRoot / "public",
                         systemBrowserOpener(entry.envFileNames, out), out, err);
      booth.start();
      io.run();
      return booth.exitCode();
    }
    // Also reached when the managed argument is given without an inherited channel.
    if (selector) {
      return runSupervisor(*selector, entry.supervisor, err);
    }
    return runUnsupervised(entry, out, err);
  } catch (const std::exception& failure) {
    reportStartFailure(failure.what(), err);
    err << failure.what() << std::endl;
    if (ownsChannel) {
      platform::closeHandle(channel);
    }
    return 1;
  }
}

}  // namespace pellora::desktop
