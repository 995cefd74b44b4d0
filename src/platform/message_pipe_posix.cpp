/*
 * Builds the channel from a connected pair of Unix stream sockets, which carry bytes both ways
 * without message boundaries.
 */
#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/message_pipe.hpp"

namespace pellora::platform {

MessagePipe openMessagePipe() {
  int ends[2];
  // SOCK_CLOEXEC takes effect as the sockets are created, leaving no moment when a child started
  // by another thread could inherit them.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot open the message channel");
  }
  return {ends[0], ends[1]};
}

// Negative descriptors are ignored; 0 is a valid one and is closed.
void closeHandle(NativeHandle handle) {
  if (handle >= 0) {
    ::close(handle);
  }
}

MessageStream adoptMessageStream(const boost::asio::any_io_executor& executor, NativeHandle handle) {
  return MessageStream(executor, boost::asio::local::stream_protocol(), handle);
}

}  // namespace pellora::platform
#endif
