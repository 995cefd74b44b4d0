// What a connection holds of a request the parser has not taken yet: a chunk's size line or a trailer
// that never ends is refused once it passes the header limit plus one read, not buffered until the
// request timeout.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "server/test_booth.hpp"

namespace pellora::testing {
namespace {

TEST(RequestReadAhead, AChunkLineOrTrailerThatNeverEndsIsRefusedAtOnce) {
  TestBooth booth;
  const std::string head = "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(booth.port()) +
                           "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"chunk extension", head + "1;"},
      {"chunk size", head + "0000"},
      {"trailer", head + "2\r\n{}\r\n0\r\nX-Trailer: "},
  };
  // Sixteen times the bound: a console that buffered it would wait for the 10 s timeout and answer 408.
  const std::string endless(1024 * 1024, '0');
  for (const auto& [what, start] : cases) {
    Connection connection(booth.port());
    ASSERT_TRUE(connection.send(start)) << what;
    connection.send(endless);
    auto reply = connection.read(5s);
    ASSERT_TRUE(reply) << what;
    EXPECT_EQ(reply->status, 400) << what;
    EXPECT_EQ(reply->error(), "The request could not be read.") << what;
    EXPECT_TRUE(connection.closedWithin(5s)) << what;
  }
  // A long chunk within the bound is read as before.
  Connection chunked(booth.port());
  const std::string body = R"({"username":"x","password":")" + std::string(3000, 'p') + R"("})";
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size());
  chunked.send(head + size + ";" + std::string(8000, 'e') + "\r\n" + body + "\r\n0\r\n\r\n");
  auto reply = chunked.read(5s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 401) << reply->body;
}

}  // namespace
}  // namespace pellora::testing
