// The supervisor's channel to the managed booth: JSON messages, each framed by its length (four
// bytes, big-endian), over the pipe the platform layer provides. Messages arrive whole and in the
// order sent; maps travel as objects and bytes as Base64 text inside the console's own JSON, which
// the channel passes on untouched.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "common/json.hpp"
#include "platform/message_pipe.hpp"

namespace pellora::desktop {

inline constexpr std::size_t kMaxMessageBytes = 64 * 1024 * 1024;

class MessageChannel : public std::enable_shared_from_this<MessageChannel> {
 public:
  using MessageHandler = std::function<void(const json::Value& message)>;
  using ClosedHandler = std::function<void()>;

  // Takes ownership of the handle.
  static std::shared_ptr<MessageChannel> adopt(const boost::asio::any_io_executor& executor,
                                               platform::NativeHandle handle);

  // Starts reading. `closed` runs once when the other end has gone (or on a damaged frame), after
  // every message before it.
  void start(MessageHandler message, ClosedHandler closed);
  // Queues the message; `sent` runs once it has been written (or dropped because the channel is gone).
  // A send on a disconnected channel is dropped.
  void send(const json::Value& message, std::function<void()> sent = {});
  void disconnect();
  bool connected() const { return connected_; }

 private:
  MessageChannel(const boost::asio::any_io_executor& executor, platform::NativeHandle handle);
  void readHeader();
  void readBody(std::uint32_t size);
  void writeNext();
  void closeOnce();

  platform::MessageStream stream_;
  bool connected_ = true;
  bool writing_ = false;
  MessageHandler onMessage_;
  ClosedHandler onClosed_;
  std::uint8_t header_[4] = {};
  std::string body_;
  struct Outgoing {
    std::string bytes;
    std::function<void()> sent;
  };
  std::deque<Outgoing> outgoing_;
};

// The frame for one message: length prefix and JSON text.
std::string frameMessage(const json::Value& message);

}  // namespace pellora::desktop
