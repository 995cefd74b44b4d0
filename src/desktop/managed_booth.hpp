// The managed booth: the console in a child of the supervisor, driven by the messages "start",
// "stop" and "installed", answering "ready" once it serves and "install" when the console asks to
// restart into another release.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "desktop/console_start.hpp"
#include "desktop/message_channel.hpp"
#include "desktop/release_selector.hpp"

namespace pellora::desktop {

using BrowserOpener = std::function<void(const std::string& address)>;

// Opens the browser with the environment the opener may see, or tells the user to.
BrowserOpener systemBrowserOpener(std::vector<std::string> envFileNames, std::ostream& out);

class ManagedBooth {
 public:
  ManagedBooth(boost::asio::io_context& io, platform::NativeHandle channel, const ReleaseSelector& selector,
               std::filesystem::path publicDir, BrowserOpener openBrowser, std::ostream& out,
               std::ostream& err);

  // Starts listening on the channel (and for SIGINT/SIGTERM); run the io_context until it returns.
  void start();
  int exitCode() const { return exitCode_; }

  // `stopBooth`: closes the console and lets go of the channel.
  void stopBooth();
  // `restartBooth`: after the console has shut itself down, asks the supervisor to start `revision`
  // with the hand-over, and ends once the message is out.
  void restartBooth(const std::string& revision, const json::Value& resume);
  // The update status the console reports, if this start carries one.
  const std::optional<json::Object>& updateStatus() const { return update_; }

 private:
  void onMessage(const json::Value& message);
  void onStart(const json::Value& message);
  void fail(const std::string& message);

  boost::asio::io_context& io_;
  std::shared_ptr<MessageChannel> channel_;
  const ReleaseSelector& selector_;
  std::filesystem::path publicDir_;
  BrowserOpener openBrowser_;
  std::ostream& out_;
  std::ostream& err_;
  boost::asio::signal_set signals_;
  std::unique_ptr<server::Console> console_;
  std::optional<json::Object> update_;
  bool started_ = false;
  bool stopping_ = false;
  int exitCode_ = 0;
};

}  // namespace pellora::desktop
