// A crowded console through a real booth process: strangers holding connections open, event streams
// opened and dropped by the hundred, and tablets on small socket buffers under a large show. The
// booth computer and signed-in users must still be answered, and output must not miss a frame.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "server/event_stream_client.hpp"
#include "server/live_booth.hpp"
#include "server/test_booth.hpp"

namespace pellora::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Enough descriptors for this process to play a crowd.
void allowManyDescriptors() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
  setrlimit(RLIMIT_NOFILE, &limit);
}

// True when no frame is missing: each ArtDmx sequence number follows the one before (1 to 255, then
// 1 again), and the frames cover the time at 30 a second.
void expectEveryFrame(const std::vector<ArtNetCapture::Packet>& packets, std::chrono::milliseconds during) {
  ASSERT_FALSE(packets.empty());
  for (std::size_t i = 1; i < packets.size(); ++i) {
    const int expected = packets[i - 1].sequence() == 255 ? 1 : packets[i - 1].sequence() + 1;
    ASSERT_EQ(packets[i].sequence(), expected) << "frame " << i << " of " << packets.size();
  }
  const auto frames = static_cast<std::size_t>(during.count() * 30 / 1000);
  EXPECT_GE(packets.size() + 2, frames);
}

TEST(CrowdedConsole, StrangersHoldingConnectionsStarveNeitherASignedInTabletNorTheOutput) {
  allowManyDescriptors();
  ArtNetCapture capture;
  TestBooth booth(sampleBooth({{"PELLORA_ARTNET_PORT", std::to_string(capture.port())}}));
  const std::string admin = setUpAdmin(booth);
  routeUniverseTwo(booth, admin);
  ASSERT_EQ(post(booth, "/api/output", R"({"armed":true})", admin).status, 200);
  // The tablet signs in like any computer on the network; the crowd has an account of its own.
  const std::string tablet = createUserAndSignIn(booth, admin, "tablet", "operator");
  const std::string crowd = createUserAndSignIn(booth, admin, "crowd", "operator");
  const std::string tabletAddress = "127.0.0.3";

  struct Case {
    std::string name;
    std::function<std::string(int)> source;
  };
  const std::vector<Case> cases = {
      {"one stranger", [](int) { return std::string(kOtherComputer); }},
      {"strangers at a hundred addresses", [](int i) { return "127.0.1." + std::to_string(1 + i % 100); }},
  };
  for (const Case& crowdCase : cases) {
    SCOPED_TRACE(crowdCase.name);
    std::atomic<bool> attacking{true};
    std::vector<ArtNetCapture::Packet> packets;
    const auto started = Clock::now();
    std::thread receiver([&] {
      while (attacking) {
        auto more = capture.collect(100ms);
        packets.insert(packets.end(), more.begin(), more.end());
      }
    });
    std::thread attacker([&] {
      // 600 requests that never finish their head: each holds its connection as long as it may.
      std::vector<std::unique_ptr<Connection>> halfOpen;
      for (int i = 0; i < 600; ++i) {
        auto connection = std::make_unique<Connection>(booth.port(), crowdCase.source(i));
        connection->send("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        halfOpen.push_back(std::move(connection));
      }
      // 500 event streams, each closed as soon as it has begun.
      for (int i = 0; i < 500; ++i) {
        Connection stream(booth.port(), crowdCase.source(i));
        stream.send(requestText(Call{"GET", "/api/events", {}, std::nullopt, crowd}, booth.port()));
        (void)stream.receive(1s);
      }
      attacking = false;
    });
    std::chrono::milliseconds slowest{0};
    int answered = 0;
    while (attacking) {
      const auto asked = Clock::now();
      Response session = get(booth, "/api/session", tablet, tabletAddress);
      slowest =
          std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked));
      EXPECT_EQ(session.status, 200);
      EXPECT_EQ(session.json().at("user").at("username").as_string(), "tablet");
      ++answered;
      std::this_thread::sleep_for(10ms);
    }
    attacker.join();
    receiver.join();
    EXPECT_GT(answered, 0);
    EXPECT_LT(slowest, 200ms);
    expectEveryFrame(packets,
                     std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started) - 100ms);
  }
}

TEST(CrowdedConsole, ARequestLineMustComeSoonAndEachAddressHoldsOnlyAFewUnfinishedHeads) {
  TestBooth booth;
  // A request line begun and not finished: cut after the first-line deadline, told why.
  Connection slow(booth.port(), kOtherComputer);
  slow.send("GET /ind");
  auto reply = slow.read(5s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 408);
  EXPECT_EQ(reply->error(), "The request took too long to arrive.");
  // Silent after connecting (a browser's spare connection): closed without an answer.
  Connection silent(booth.port(), kOtherComputer);
  EXPECT_FALSE(silent.readable(2s));
  EXPECT_EQ(silent.receive(3s), std::nullopt);

  // A ninth unfinished head from one address is closed at once; another address is still served.
  std::vector<std::unique_ptr<Connection>> waiting;
  for (int i = 0; i < 8; ++i) {
    waiting.push_back(std::make_unique<Connection>(booth.port(), kOtherComputer));
    waiting.back()->send("GET / HTTP/1.1\r\n");
  }
  Connection ninth(booth.port(), kOtherComputer);
  EXPECT_TRUE(ninth.closedWithin(1s));
  EXPECT_EQ(get(booth, "/api/health", "", "127.0.0.4").status, 200);
  // Once one of them finishes its head, its address may open another.
  waiting.front()->send("Host: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(waiting.front()->read(2s));
  EXPECT_EQ(get(booth, "/api/health", "", kOtherComputer).status, 200);
}

// The sample show padded to about 2 MB with one profile of many named channel options.
json::Value largeShow(json::Value show) {
  json::Array channels;
  for (int c = 0; c < 110; ++c) {
    json::Array ranges;
    for (int v = 0; v < 256; ++v) {
      ranges.push_back(json::Object{
          {"name", "Option " + std::to_string(v) + std::string(36, 'x')}, {"min", v}, {"max", v}});
    }
    channels.push_back(json::Object{{"name", "Macro " + std::to_string(c)},
                                    {"role", "gobo"},
                                    {"default", 0},
                                    {"ranges", std::move(ranges)}});
  }
  show.as_object()["profiles"].as_array().push_back(json::Object{{"id", "padding"},
                                                                 {"name", "Many Options"},
                                                                 {"mode", "110 ch"},
                                                                 {"manufacturer", "Test"},
                                                                 {"type", "wash"},
                                                                 {"channels", std::move(channels)}});
  return show;
}

TEST(CrowdedConsole, ALargeShowKeepsEveryReadingStreamAndEndsOnlyTheOneThatNeverReads) {
  TestBooth booth(sampleBooth());
  const std::string admin = setUpAdmin(booth);
  json::Value state = stateOf(booth, admin);
  json::Value show = largeShow(state.at("show"));
  const std::string body = saveBody(revisionOf(state), show);
  ASSERT_GT(body.size(), 2'000'000u);

  constexpr int kWifiBuffer = 16 * 1024;
  EventStreamClient reading(booth, admin, "127.0.0.1", kWifiBuffer);
  Connection neverReads(booth.port(), "127.0.0.1", kWifiBuffer);
  neverReads.send(requestText(Call{"GET", "/api/events", {}, std::nullopt, admin}, booth.port()));
  ASSERT_TRUE(reading.next());

  // Neither stream is read while the save and the fire happen.
  Response saved = put(booth, "/api/show", body, admin);
  ASSERT_EQ(saved.status, 200) << saved.body;
  ASSERT_EQ(post(booth, "/api/control", R"({"type":"fire","sceneId":"worship"})", admin).status, 200);

  auto fullState =
      reading.nextWhere([](const json::Value& event) { return event.as_object().contains("show"); });
  ASSERT_TRUE(fullState);
  EXPECT_EQ(fullState->at("show").at("profiles").as_array().size(), show.at("profiles").as_array().size());
  auto fired = reading.nextWhere([](const json::Value& event) {
    const auto* playback = event.as_object().if_contains("playback");
    return playback && json::stringify(playback->at("activeId")) == R"("worship")";
  });
  ASSERT_TRUE(fired);

  // Past the stall limit the next event finds the silent stream still stuck: it is ended and its
  // connection cut, while the reading one goes on.
  std::this_thread::sleep_for(11s);
  ASSERT_EQ(post(booth, "/api/control", R"({"type":"master","value":40})", admin).status, 200);
  EXPECT_TRUE(reading.nextWhere([](const json::Value& event) {
    const auto* playback = event.as_object().if_contains("playback");
    return playback && json::stringify(playback->at("master")) == "40";
  }));
  EXPECT_TRUE(neverReads.closedWithin(5s));
}

TEST(CrowdedConsole, ShutDownEndsEveryEventStreamWithItsLastChunk) {
  TestBooth booth(sampleBooth());
  const std::string admin = setUpAdmin(booth);
  std::vector<std::unique_ptr<EventStreamClient>> streams;
  for (int i = 0; i < 20; ++i) {
    streams.push_back(std::make_unique<EventStreamClient>(booth, admin));
    ASSERT_TRUE(streams.back()->next());
  }
  EXPECT_EQ(booth.stop(), 0);
  for (auto& stream : streams) {
    EXPECT_TRUE(stream->endsCleanlyWithin(2s));
  }
}

}  // namespace
}  // namespace pellora::testing
