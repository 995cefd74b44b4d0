/*
 * Carries JSON messages over a stream, each as a four-byte length followed by its text. Reading
 * alternates between readHeader and readBody, with one read pending at a time, while send queues
 * frames that writeNext writes one after another. Pending operations hold a shared_ptr to the
 * channel, so it lives until they complete. Clearing connected_ stops both loops, and disconnect
 * then posts the callbacks still owed.
 */
#include "desktop/message_channel.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace pellora::desktop {

// The length goes first, highest byte first: a text of 300 bytes is preceded by 00 00 01 2C. It
// counts the text alone, not these four bytes.
std::string frameMessage(const json::Value& message) {
  std::string text = json::stringify(message);
  auto size = static_cast<std::uint32_t>(text.size());
  std::string frame;
  frame.reserve(4 + text.size());
  for (int shift = 24; shift >= 0; shift -= 8) {
    frame += static_cast<char>((size >> shift) & 0xFF);
  }
  frame += text;
  return frame;
}

MessageChannel::MessageChannel(const boost::asio::any_io_executor& executor, platform::NativeHandle handle)
    : stream_(platform::adoptMessageStream(executor, handle)) {}

// The read and write loops call shared_from_this, which needs an owning shared_ptr to exist
// already.
std::shared_ptr<MessageChannel> MessageChannel::adopt(const boost::asio::any_io_executor& executor,
                                                      platform::NativeHandle handle) {
  return std::shared_ptr<MessageChannel>(new MessageChannel(executor, handle));
}

// Both handlers are in place before the first read is started, so no message can arrive without
// one.
void MessageChannel::start(MessageHandler message, ClosedHandler closed) {
  onMessage_ = std::move(message);
  onClosed_ = std::move(closed);
  readHeader();
}

void MessageChannel::readHeader() {
  auto buffer = boost::asio::buffer(header_);
  boost::asio::async_read(
      stream_, buffer, [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
        if (ec) {
          self->closeOnce();
          return;
        }
        std::uint32_t size = (std::uint32_t(self->header_[0]) << 24) |
                             (std::uint32_t(self->header_[1]) << 16) |
                             (std::uint32_t(self->header_[2]) << 8) | std::uint32_t(self->header_[3]);
        // Checked before body_ is resized, so a nonsensical length cannot cause a huge allocation.
        if (size > kMaxMessageBytes) {
          self->closeOnce();
          return;
        }
        self->readBody(size);
      });
}

void MessageChannel::readBody(std::uint32_t size) {
  body_.resize(size);
  auto buffer = boost::asio::buffer(body_);
  boost::asio::async_read(stream_, buffer,
                          [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                            if (ec) {
                              self->closeOnce();
                              return;
                            }
                            json::Value message;
                            try {
                              json::ParseLimits limits;
                              limits.maxBytes = kMaxMessageBytes;
                              limits.maxDepth = 256;
                              message = json::parse(self->body_, limits);
                            } catch (const json::ParseError&) {
                              // A damaged frame means the stream can no longer be trusted to be in step.
                              self->closeOnce();
                              return;
                            }
                            // The handler runs outside the try block: what it throws is not taken
                            // for a damaged frame but leaves through the io_context's run.
                            if (self->onMessage_) {
                              self->onMessage_(message);
                            }
                            // The handler may have disconnected. Otherwise the next read starts
                            // only now, so messages are handled one by one and in order.
                            if (self->connected_) {
                              self->readHeader();
                            } else {
                              self->onMessage_ = nullptr;  // see closeOnce
                            }
                          });
}

void MessageChannel::send(const json::Value& message, std::function<void()> sent) {
  if (!connected_) {
    // Posted and not called directly, so the callback never runs inside send().
    if (sent) {
      boost::asio::post(stream_.get_executor(), std::move(sent));
    }
    return;
  }
  outgoing_.push_back({frameMessage(message), std::move(sent)});
  // Two writes at once could mix their bytes on the stream. While one is under way the frame just
  // waits in the queue.
  if (!writing_) {
    writeNext();
  }
}

void MessageChannel::writeNext() {
  if (outgoing_.empty() || !connected_) {
    writing_ = false;
    return;
  }
  writing_ = true;
  // The buffer points into the queue's front item, which therefore stays there until the write
  // completes.
  auto buffer = boost::asio::buffer(outgoing_.front().bytes);
  boost::asio::async_write(stream_, buffer,
                           [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                             // disconnect() has emptied the queue and taken over the callbacks, so
                             // nothing is left to finish here.
                             if (self->outgoing_.empty()) {
                               self->writing_ = false;
                               return;
                             }
                             // Taken out before the item is removed. The callback may call send()
                             // again: writing_ is still true, so that only queues.
                             auto sent = std::move(self->outgoing_.front().sent);
                             self->outgoing_.pop_front();
                             if (sent) {
                               sent();
                             }
                             if (ec) {
                               // A failed send is dropped; the reader notices the other end has gone.
                               self->writing_ = false;
                               return;
                             }
                             self->writeNext();
                           });
}

// Later calls do nothing, so each way of ending can call this freely. onMessage_ is left alone,
// because the call may come from inside that very handler.
void MessageChannel::disconnect() {
  if (!connected_) {
    return;
  }
  connected_ = false;
  boost::system::error_code ignored;
  stream_.close(ignored);
  // Callers waiting for a message to go out are still called back, though their frames were
  // dropped.
  auto pending = std::move(outgoing_);
  outgoing_.clear();
  for (auto& item : pending) {
    if (item.sent) {
      boost::asio::post(stream_.get_executor(), std::move(item.sent));
    }
  }
  if (onClosed_) {
    // Moved out and cleared, so it is called at most once; posting it keeps it from running inside
    // the caller of disconnect().
    auto closed = std::move(onClosed_);
    onClosed_ = nullptr;
    boost::asio::post(stream_.get_executor(), std::move(closed));
  }
}

// The read loop's way out. The message handler often holds the owner of this channel, which holds
// the channel: it is dropped here, where it cannot be running, so that the two can be freed.
void MessageChannel::closeOnce() {
  disconnect();
  onMessage_ = nullptr;
}

}  // namespace pellora::desktop
