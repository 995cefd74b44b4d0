// The desktop supervisor: runs the selected release as the managed booth, restarts it into another
// release when its console asks to install one, gives a new release a limited time to come up and
// falls back to the previous one when it does not.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <iosfwd>
#include <memory>
#include <optional>

#include "common/json.hpp"
#include "desktop/message_channel.hpp"
#include "desktop/release_selector.hpp"
#include "platform/exit_watcher.hpp"
#include "platform/process.hpp"

namespace pellora::desktop {

inline constexpr const char* kManagedBoothArgument = "--managed-booth";

struct SupervisorSettings {
  std::chrono::milliseconds trialLimit{45000};
  // How long a child's channel may stay open after the child has ended before it counts as closed.
  std::chrono::milliseconds channelGrace{2000};
  bool handleSignals = true;
};

class Supervisor {
 public:
  Supervisor(boost::asio::io_context& io, const ReleaseSelector& selector, SupervisorSettings settings,
             std::ostream& err);
  ~Supervisor();

  // Starts the first child; run the io_context until it returns, then read exitCode().
  void start();
  // What an interrupt or termination signal does: stop the child and end.
  void stop();
  std::optional<int> exitCode() const { return exitCode_; }

 private:
  struct Restart {
    std::optional<std::string> revision;
    std::optional<json::Value> resume;
    std::optional<Release> candidate;
  };
  struct Child;

  void startChild();
  void onMessage(const std::shared_ptr<Child>& child, const json::Value& message);
  void onChildClosed(const std::shared_ptr<Child>& child, std::optional<int> code);
  void finish(int code);
  void sendTo(Child& child, const json::Value& message);

  boost::asio::io_context& io_;
  const ReleaseSelector& selector_;
  SupervisorSettings settings_;
  std::ostream& err_;
  Release current_;
  Restart restart_;
  bool stopping_ = false;
  std::optional<int> exitCode_;
  boost::asio::signal_set signals_;
  platform::ExitWatcher watcher_;
  std::shared_ptr<Child> child_;
};

// Runs the supervisor loop to its end; the process's exit code.
int runSupervisor(const ReleaseSelector& selector, const SupervisorSettings& settings, std::ostream& err);

}  // namespace pellora::desktop
