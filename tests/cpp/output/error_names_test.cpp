// A network failure reads the same on every system: Winsock's codes carry the POSIX names.
#include <gtest/gtest.h>

#include <boost/asio/error.hpp>

#include "output/ethernet_transport.hpp"

namespace pellora::output {
namespace {

namespace error = boost::asio::error;

TEST(ErrorCodeText, SocketFailuresHaveTheirPosixNames) {
  // The codes are Asio's symbolic constants, whose numbers differ between systems, so the same
  // table holds on Windows and POSIX.
  const struct {
    boost::system::error_code code;
    const char* name;
  } cases[] = {
      {error::host_unreachable, "EHOSTUNREACH"}, {error::network_unreachable, "ENETUNREACH"},
      {error::network_down, "ENETDOWN"},         {error::connection_refused, "ECONNREFUSED"},
      {error::no_buffer_space, "ENOBUFS"},       {error::would_block, "EAGAIN"},
      {error::access_denied, "EACCES"},          {error::address_in_use, "EADDRINUSE"},
      {error::message_size, "EMSGSIZE"},         {error::timed_out, "ETIMEDOUT"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorCodeText(c.code), c.name) << c.code.message();
}

// End of file is Asio's own condition and not a socket error of the system, so it has no POSIX
// name to map to and the text must equal the code's message.
TEST(ErrorCodeText, OtherFailuresKeepTheirMessage) {
  const boost::system::error_code endOfFile = error::eof;
  EXPECT_EQ(errorCodeText(endOfFile), endOfFile.message());
}

}  // namespace
}  // namespace pellora::output
