/*
 * Connects both ends of a message pipe inside one process and checks what travels between them.
 * Channels adopt the pipe's ends on a shared io_context, and the test thread moves the traffic
 * along by running that context for a limited time. Messages must arrive whole and in order, and
 * the receiver must learn when the channel ends, be it by a disconnect or by a damaged frame. A
 * separate test covers the filter for the environment handed to the browser.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/write.hpp>

#include "desktop/browser_environment.hpp"
#include "desktop/message_channel.hpp"
#include "platform/message_pipe.hpp"

namespace pellora::testing {
namespace {

using namespace std::chrono_literals;

TEST(MessageChannel, MessagesArriveWholeInOrderAndUnchanged) {
  boost::asio::io_context io;
  platform::MessagePipe pipe = platform::openMessagePipe();
  auto supervisor = desktop::MessageChannel::adopt(io.get_executor(), pipe.parent);
  auto booth = desktop::MessageChannel::adopt(io.get_executor(), pipe.child);

  // The last message carries 3 MiB of text, so it has to survive being moved in several pieces.
  std::vector<json::Value> sent = {
      json::parse(R"({"type":"start","trial":false})"),
      // A hand-over: the session map as an object, bytes as Base64, key order and numbers as made.
      json::parse(
          R"({"type":"install","revision":"2222222222222222222222222222222222222222","resume":)"
          R"({"version":1,"sessions":{"z":{"expires":1.5e12},"a":{"pin":"\u00e9"}},"look":"AAEC/w=="}})"),
      json::Value(json::Object{{"type", "big"}, {"text", std::string(3 * 1024 * 1024, 'x')}}),
  };
  std::vector<json::Value> received;
  bool closed = false;
  booth->start([&](const json::Value& message) { received.push_back(message); }, [&] { closed = true; });
  supervisor->start([](const json::Value&) {}, [] {});
  for (const auto& message : sent) {
    supervisor->send(message);
  }
  bool allSent = false;
  // Disconnecting in the completion of the final message checks that sending counts as complete
  // only when the earlier messages can still arrive.
  supervisor->send(json::parse(R"({"type":"last"})"), [&] {
    allSent = true;
    supervisor->disconnect();
  });
  // The run ends early once no work is left; ten seconds is only the upper bound.
  io.run_for(10s);
  EXPECT_TRUE(allSent);
  EXPECT_TRUE(closed) << "the other end learns that the channel has gone";
  // The three prepared messages and the last one. The assertion also protects the indexing below.
  ASSERT_EQ(received.size(), 4u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    // Comparing printed text makes key order count, which deepEqual would ignore.
    EXPECT_EQ(json::stringify(received[i]), json::stringify(sent[i]));
  }
  // A send after the channel has gone is dropped, and its completion still runs.
  bool dropped = false;
  booth->send(json::parse(R"({"type":"ready"})"), [&] { dropped = true; });
  // A context that has run out of work counts as stopped, and run_for would return at once without
  // this call.
  io.restart();
  io.run_for(1s);
  EXPECT_TRUE(dropped);
}

TEST(MessageChannel, ADamagedFrameClosesTheChannel) {
  boost::asio::io_context io;
  platform::MessagePipe pipe = platform::openMessagePipe();
  auto booth = desktop::MessageChannel::adopt(io.get_executor(), pipe.child);
  // A four-byte length of 5 followed by five bytes that are not JSON. The explicit 4 is needed
  // because the prefix contains zero bytes, which would otherwise end the string at its start.
  std::string frame = std::string("\0\0\0\x05", 4) + "{oops";
  // This end stays open until the test ends, so the closing seen below comes from the bad frame
  // and not from a peer that hung up.
  platform::MessageStream supervisorEnd = platform::adoptMessageStream(io.get_executor(), pipe.parent);
  ASSERT_EQ(boost::asio::write(supervisorEnd, boost::asio::buffer(frame)), frame.size());
  int messages = 0;
  bool closed = false;
  booth->start([&](const json::Value&) { ++messages; }, [&] { closed = true; });
  io.run_for(5s);
  EXPECT_EQ(messages, 0);
  EXPECT_TRUE(closed);
}

TEST(BrowserEnvironment, KeepsNothingOfTheBoothsConfiguration) {
  std::vector<std::string> environment = {"PATH=/usr/bin",           "DISPLAY=:0",
                                          "PELLORA_PORT=4173",       "PELLORA_DESKTOP_READY_FILE=/x",
                                          "CHURCH_API_TOKEN=secret", "HOME=/home/booth"};
  // PELLORA_DESKTOP_READY_FILE is dropped although it is not in the list, while CHURCH_API_TOKEN
  // is dropped because it is. The remaining entries keep their order.
  EXPECT_THAT(desktop::browserEnvironment(environment, {"CHURCH_API_TOKEN", "PELLORA_PORT"}),
              ::testing::ElementsAre("PATH=/usr/bin", "DISPLAY=:0", "HOME=/home/booth"));
}

}  // namespace
}  // namespace pellora::testing
