// The console object in this process: shut-down that completes once however often it is asked for,
// and the update hand-over that carries sessions, Live control and armed output to the next process.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "common/ids.hpp"
#include "common/state_store.hpp"
#include "server/console.hpp"
#include "server/test_booth.hpp"
#include "show/builtins.hpp"
#include "support/temp_folder.hpp"

namespace pellora::server {
namespace {

using namespace std::chrono_literals;

// The base is built first, so path() is ready in the body. Only public is made here, not the data
// folder that configIn also names.
struct Folder : testing::TempFolder {
  Folder() { std::filesystem::create_directories(path() / "public"); }
};

// Two consoles given configs from the same folder share one data directory, which is how the
// restart test lets the second console find the show the first one used.
ConsoleConfig configIn(const Folder& folder) {
  ConsoleConfig config;
  config.host = "127.0.0.1";
  // Port 0 has the system pick a free port, so tests don't collide with each other or with a
  // running booth.
  config.port = 0;
  config.dataDir = folder.path() / "data";
  config.publicDir = folder.path() / "public";
  // Frames go to a port nobody listens on; the test reads the console's own state.
  config.artNetPort = 9;
  // The account the carried session belongs to.
  config.adminUsername = "admin1";
  config.adminPassword = "secret12";
  return config;
}

// The sample show with one Art-Net route, stored as revision `revision`.
void storeRoutedShow(const Folder& folder, int revision) {
  json::Value show = show::sampleShow();
  show.as_object()["outputs"] =
      json::Array{json::Object{{"universe", 1}, {"host", "127.0.0.1"}, {"portAddress", 0}}};
  // The revision is stored beside the show, not inside it. The two resume tests turn on this
  // number: one hands over the same revision, the other a different one.
  state::writeState(folder.path() / "data" / "show.json",
                    json::Object{{"revision", revision}, {"show", show}});
}

// These tests run the io_context on their own thread, so the console's asynchronous work moves on
// only in here. The condition is checked between slices of 10 ms and once more at the end, so one
// that comes true in the last slice still counts. If it already holds, nothing is run.
bool runUntil(asio::io_context& io, const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    // An io_context that has run out of work stays stopped, and run_for would then return at once
    // without running handlers posted later.
    io.restart();
    io.run_for(10ms);
  }
  return done();
}

// Turns the coroutine into a blocking call by running the io_context until its completion handler
// fires. ASSERT_TRUE returns from the function it stands in, so this one has to return void.
void arm(asio::io_context& io, Console& console) {
  bool finished = false;
  asio::co_spawn(
      io,
      [&console]() -> asio::awaitable<void> {
        // Passed by address below, so it must outlive the operation; as a local of the coroutine
        // it lives until the co_await is done.
        const json::Value armed(true);
        json::Value saved = console.state().savedShow();
        auto operation = console.state().output->setOutput(&armed, nullptr, std::move(saved), {});
        co_await std::move(operation);
      },
      [&finished](std::exception_ptr failure) {
        // An exception thrown in the coroutine arrives here as a non-null pointer. The flag is set
        // in either case, so a failure is reported at once instead of after the full time limit.
        EXPECT_FALSE(failure);
        finished = true;
      });
  ASSERT_TRUE(runUntil(io, [&] { return finished; }));
}

TEST(ConsoleLifecycle, EveryCloseWaitsForTheSameOneShutDown) {
  Folder folder;
  asio::io_context io;
  std::ostringstream log;
  Console console(io, configIn(folder), log);
  console.listen();
  int first = 0;
  int second = 0;
  console.close([&] { ++first; });
  // The io_context has not run since the first close, so this second request arrives while the
  // shut-down is still pending.
  console.close([&] { ++second; });
  EXPECT_FALSE(console.closed());
  ASSERT_TRUE(runUntil(io, [&] { return console.closed(); }));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  console.close([&] { ++second; });  // already closed: at once
  // Nothing ran the io_context in between, so the callback must have been called inside close
  // itself.
  EXPECT_EQ(second, 2);
  EXPECT_EQ(first, 1);
}

TEST(ConsoleLifecycle, AnUpdateRestartKeepsSessionsControlAndTheArmedLook) {
  Folder folder;
  storeRoutedShow(folder, 3);
  asio::io_context io;
  std::ostringstream log;
  json::Value handover;
  std::int64_t sequence = 0;
  {
    // The block destroys the first console before the second is built, as when one process
    // replaces another. Only handover and sequence outlive it.
    Console before(io, configIn(folder), log);
    before.listen();
    {
      // The inner scope drops the engine lock before arm and captureHandover use the console on
      // this same thread.
      auto engine = before.state().engine->lock();
      engine->fire("worship");
      engine->control(json::Object{{"type", "master"}, {"value", 60}});
    }
    Session session;
    session.deviceId = "device-1";
    session.username = "admin1";
    session.expires = nowMs() + kSessionLifetimeMs;
    before.state().sessions.sessions["a1"] = session;
    // Live control names its holder by the session's key, so this must be the key stored on the
    // line above.
    before.state().sessions.liveControlToken = "a1";
    arm(io, before);
    // Taken after arming and before close, so that the hand-over describes a console whose output
    // is live.
    const UpdateHandover captured = before.captureHandover();
    ASSERT_TRUE(captured.output.look);
    sequence = captured.sequence;
    handover = handoverToJson(captured);
    before.close();
    ASSERT_TRUE(runUntil(io, [&] { return before.closed(); }));
  }
  // The hand-over travels as JSON through the supervisor.
  handover = json::parse(json::stringify(handover));

  ConsoleConfig config = configIn(folder);
  config.resume = handover;
  Console after(io, config, log);
  after.listen();
  // Nothing calls arm on this console: the armed state can come only from the hand-over in
  // config.resume.
  ASSERT_TRUE(runUntil(io, [&] { return after.state().output->armed(); })) << log.str();
  EXPECT_FALSE(after.rearmError());
  EXPECT_EQ(after.state().output->transport(), output::Transport::ethernet);
  EXPECT_EQ(after.state().sessions.liveControlToken, "a1");
  EXPECT_TRUE(after.state().sessions.sessions.contains("a1"));
  auto engine = after.state().engine->lock();
  EXPECT_EQ(engine->activeId(), "worship");
  EXPECT_EQ(engine->master(), 60);
  EXPECT_FALSE(engine->blackout());
  // One more than at hand-over, and one more again for arming.
  EXPECT_EQ(engine->sequence(), sequence + 2);
}

// The stored show is revision 3 while the hand-over names revision 2, so the look belongs to a
// show that is no longer the saved one.
TEST(ConsoleLifecycle, AChangedShowRevisionLeavesOutputDisarmedWithTheReason) {
  Folder folder;
  storeRoutedShow(folder, 3);
  UpdateHandover handover;
  handover.revision = 2;
  handover.output.transport = output::Transport::ethernet;
  // Even an empty look counts as present, and an armed console hands over a present look. No first
  // console is needed to make this case.
  handover.output.look = playback::HandoffLook{};
  ConsoleConfig config = configIn(folder);
  config.resume = handoverToJson(handover);
  asio::io_context io;
  std::ostringstream log;
  Console console(io, config, log);
  console.listen();
  ASSERT_TRUE(runUntil(io, [&] { return console.rearmError().has_value(); }));
  EXPECT_EQ(*console.rearmError(),
            "Could not reconnect lighting output. The saved show changed. Review its output settings before "
            "arming.");
  EXPECT_FALSE(console.state().output->armed());
}

TEST(ConsoleLifecycle, ACueSequenceAdvancesOnTheConsolesTimer) {
  Folder folder;
  json::Value show = show::sampleShow();
  // A reference into show, so the sequence set through it is part of what writeState saves below.
  // The scene at index 1 is the one fired as worship.
  json::Value& worship = show.at("scenes").as_array()[1];
  worship.as_object()["sequence"] = json::Object{
      {"mode", "once"},
      {"firstHold", 0.1},
      {"steps", json::Array{json::Object{
                    {"fade", 0}, {"hold", 0.1}, {"values", json::Object{{"house", json::Array{10}}}}}}}};
  state::writeState(folder.path() / "data" / "show.json", json::Object{{"revision", 1}, {"show", show}});
  asio::io_context io;
  std::ostringstream log;
  Console console(io, configIn(folder), log);
  console.listen();
  console.state().engine->lock()->fire("worship");
  // Each call holds the engine lock for one snapshot only, leaving it free while runUntil runs the
  // console's timer.
  auto cueNumber = [&] {
    const json::Value snapshot = console.state().engine->lock()->snapshot();
    return json::toNumber(snapshot.at("cue").at("number"));
  };
  // The scene itself is cue 1 and its single step is cue 2, due about 2.1 s after the fire.
  EXPECT_EQ(cueNumber(), 1);
  // Worship fades for 2 s, then holds 0.1 s before its next cue.
  EXPECT_TRUE(runUntil(
      io, [&] { return cueNumber() == 2; }, 10s))
      << log.str();
}

TEST(ConsoleLifecycle, AConsoleAlreadyOnThePortIsReusedOnlyWhenAllowed) {
  testing::TestBooth running;
  Folder folder;
  ConsoleConfig config = configIn(folder);
  config.port = running.port();
  asio::io_context io;
  std::ostringstream out;
  std::ostringstream log;
  // With reuse allowed, the taken port leads to the running booth's address and no console object.
  StartedConsole reused = startConsole(io, config, true, out, log);
  EXPECT_EQ(reused.console, nullptr);
  EXPECT_EQ(reused.localAddress, "http://127.0.0.1:" + std::to_string(running.port()));
  EXPECT_EQ(out.str(), "Opening the running Pellora Lighting booth.\n");

  try {
    // The same config and port again, now with reuse refused: the booth still holds the port, so
    // the bind error must reach the caller.
    startConsole(io, config, false, out, log);
    ADD_FAILURE() << "a second console started on a port in use";
  } catch (const boost::system::system_error& failure) {
    EXPECT_EQ(failure.code(), asio::error::address_in_use);
  }
}

}  // namespace
}  // namespace pellora::server
