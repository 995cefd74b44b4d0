/*
 * Runs a real Supervisor with scripted booths as its child processes and checks the exit code, the
 * error text and the messages that reached each child. A test first writes the packaged release
 * with running() and any others with installed(), then supervise() drives the event loop until the
 * supervisor has ended or time is up. The booths append what they receive to the file named by
 * FAKE_BOOTH_LOG, and SupervisedRun turns that log into start messages and message types. A
 * typical run is an old booth asking for an install, a trial of the new release, and then either
 * its activation or a return to the old one.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>

#include "desktop/release_fixture.hpp"
#include "desktop/supervisor.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

using namespace std::chrono_literals;

const std::string kOld = "1111111111111111111111111111111111111111";
const std::string kNew = "2222222222222222222222222222222222222222";
// No test installs this revision, so a request for it names a release that is not on disk.
const std::string kMissing = "3333333333333333333333333333333333333333";

json::Value message(const char* type) {
  json::Object value;
  value["type"] = type;
  return value;
}

// The update hand-over as the console makes it: a session map as an object and bytes as Base64.
json::Value handOver() {
  return json::parse(
      R"({"version":1,"sessions":{"a1b2":{"userId":"u1","expires":1760000000000}},"controllerToken":"a1b2",)"
      R"("revision":7,"sequence":41,"transport":null,"look":{"universe1":"AAEC/w=="}})");
}

// The revision is passed on unchecked, so tests can also build requests with a malformed one. The
// resume part is the same hand-over that startMessage() expects to see delivered to the next
// child.
json::Value install(const std::string& revision) {
  json::Object value;
  value["type"] = "install";
  value["revision"] = revision;
  value["resume"] = handOver();
  return value;
}

// The result of one supervised run. The exit code stays -1 when the supervisor did not end in
// time, which no expected value matches.
struct SupervisedRun {
  int exitCode = -1;
  std::string err;
  std::vector<json::Value> log;  // what the fake booths wrote

  std::string describe() const {
    std::string text = err;
    for (const auto& entry : log) {
      text += "\n" + json::stringify(entry);
    }
    return text;
  }

  // The "start" messages in order, with the name of the release that got each.
  std::vector<std::pair<std::string, json::Value>> starts() const {
    std::vector<std::pair<std::string, json::Value>> result;
    for (const auto& entry : log) {
      // Only the entry a booth writes at its start has "argv", and its "got" holds the start
      // message, so this picks one entry per launch of the fake booth.
      if (json::member(entry, "argv") != nullptr) {
        result.emplace_back(std::string(*json::stringOf(*json::member(entry, "name"))),
                            *json::member(entry, "got"));
      }
    }
    return result;
  }
  // Lists the types of the messages one release got, in order and including "start". If the
  // release was launched twice, both launches are merged into the one list. Entries whose "got" is
  // missing or not an object are skipped.
  std::vector<std::string> received(const std::string& name) const {
    std::vector<std::string> types;
    for (const auto& entry : log) {
      const json::Value* got = json::member(entry, "got");
      if (*json::stringOf(*json::member(entry, "name")) == name && got && got->is_object()) {
        types.emplace_back(*json::stringOf(*json::member(*got, "type")));
      }
    }
    return types;
  }
};

class SupervisorTest : public ::testing::Test {
 protected:
  // The log path travels through the environment, which the child processes inherit. It has to be
  // set before supervise() starts any of them.
  void SetUp() override {
    settings_ = temp_ / "settings";
    std::filesystem::create_directories(settings_);
    ::setenv("FAKE_BOOTH_LOG", (temp_ / "booths.log").c_str(), 1);
  }

  void running(json::Value steps) {
    makeRelease(temp_ / "package", {.revision = kOld, .behaviour = std::move(steps)});
  }
  // The default date is later than the package's 2026-11-27, so the installed release is not
  // refused for its age.
  void installed(const std::string& revision, json::Value steps, const char* date = "2026-12-01T09:00:00Z") {
    makeRelease(settings_ / "versions" / revision,
                {.revision = revision, .date = date, .behaviour = std::move(steps)});
  }

  // Runs one supervisor from start to end and collects its results. The releases must be on disk
  // beforehand, and at least one booth must have written to the log, since it is read back
  // afterwards.
  SupervisedRun supervise(desktop::SupervisorSettings settings = {},
                          std::function<void(desktop::Supervisor&)> whileRunning = {}) {
    // The runner always answers false, so nothing can be prepared during a run and only releases
    // already installed can be tried.
    auto selector = desktop::ReleaseSelector::create(temp_ / "package", settings_, std::string(kTestTarget),
                                                     [](auto&&...) { return false; });
    EXPECT_TRUE(selector.has_value());
    settings.handleSignals = false;
    boost::asio::io_context io;
    std::ostringstream err;
    desktop::Supervisor supervisor(io, *selector, settings, err);
    supervisor.start();
    // The event loop has not run yet, so the callback acts before the supervisor has handled any
    // event.
    if (whileRunning) {
      whileRunning(supervisor);
    }
    // Generous: each run starts several child processes, which is slow on a busy machine.
    io.run_for(90s);
    // The loop returns early once it has no work left; an unset exit code therefore means that it
    // ran out of time or of work before the supervisor ended.
    EXPECT_TRUE(supervisor.exitCode().has_value()) << "the supervisor did not end";
    SupervisedRun run;
    run.exitCode = supervisor.exitCode().value_or(-1);
    run.err = err.str();
    // The log holds one JSON value per line.
    std::istringstream lines(readText(temp_ / "booths.log"));
    for (std::string line; std::getline(lines, line);) {
      run.log.push_back(json::parse(line));
    }
    return run;
  }

  std::filesystem::path activeRecord() const { return settings_ / "versions" / "active-booth.json"; }

  TempFolder temp_;
  std::filesystem::path settings_;
};

// Builds the start message a child should have got. "trial" is present in every case, while
// "revision" and "resume" are left out when not wanted, since a first start carries neither.
json::Value startMessage(std::optional<std::string> revision, bool trial, bool withResume) {
  json::Object value;
  value["type"] = "start";
  if (withResume) {
    value["resume"] = handOver();
  }
  if (revision) {
    value["revision"] = *revision;
  }
  value["trial"] = trial;
  return value;
}

// Three children run here: the old booth, the silent trial and the old booth again. Only two
// starts show up in the log, because the trial is a shell script that writes to files of its own.
TEST_F(SupervisorTest, ATrialThatNeverReportsReadyIsKilledAndThePreviousReleaseTakesTheHandOver) {
  running(behaviour("old", {send(message("ready")), send(install(kNew)), exitWith(0)},
                    {send(message("ready")), exitWith(0)}));
  // The silent trial only copies what reaches it (a shell starts fast even on a busy machine, so it
  // has what the supervisor sent long before the trial time is up) and never answers.
  installed(kNew, json::Object());
  // This replaces the fake booth that installed() has just written, so it must come second.
  // Messages arrive on descriptor 3. The shell notes its process id before exec, and since exec
  // keeps the id, the noted number is also that of cat.
  writeScript(
      settings_ / "versions" / kNew / "runtime" / "pellora-booth",
      "#!/bin/sh\necho $$ > \"$FAKE_BOOTH_LOG.trial-pid\"\nexec cat <&3 > \"$FAKE_BOOTH_LOG.trial\"\n");
  auto started = std::chrono::steady_clock::now();
  desktop::SupervisorSettings settings;
  settings.trialLimit = 1s;
  SupervisedRun run = supervise(settings);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The bound is far above the one-second trial limit but well below the 90 seconds the loop may
  // run, so it shows that the trial limit ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);

  auto starts = run.starts();
  ASSERT_EQ(starts.size(), 2u) << run.describe();
  EXPECT_EQ(starts[0].first, "old");
  EXPECT_TRUE(json::deepEqual(starts[0].second, startMessage(std::nullopt, false, false)));
  std::string trial = readText(temp_ / "booths.log.trial");
  // Four bytes come before the JSON text in the copied stream, so parsing starts at offset 4. The
  // size check comes first because there must be some text after them.
  ASSERT_GT(trial.size(), 4u);
  EXPECT_TRUE(json::deepEqual(json::parse(trial.substr(4)), startMessage(kNew, true, true)))
      << trial.substr(4);
  EXPECT_EQ(starts[1].first, "old");
  // The old booth is told the revision that failed, not its own, with trial false, and it gets the
  // same hand-over so that it can carry on.
  EXPECT_TRUE(json::deepEqual(starts[1].second, startMessage(kNew, false, true)))
      << json::stringify(starts[1].second);
  EXPECT_FALSE(std::filesystem::exists(activeRecord()));
  // The trial child is gone, not left running beside the old release.
  EXPECT_NE(::kill(std::stoi(readText(temp_ / "booths.log.trial-pid")), 0), 0);
}

TEST_F(SupervisorTest, ATrialThatReportsReadyBecomesTheActiveRelease) {
  running(behaviour("old", {send(message("ready")), send(install(kNew)), exitWith(0)}));
  // The new booth's first list is empty because its start names a revision, which selects the
  // second list. It reports ready and then waits for "installed", so a clean end proves that the
  // message came.
  installed(kNew, behaviour("new", {}, {send(message("ready")), untilMessage("installed"), exitWith(0)}));
  SupervisedRun run = supervise();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  auto starts = run.starts();
  ASSERT_EQ(starts.size(), 2u) << run.describe();
  EXPECT_EQ(starts[1].first, "new");
  EXPECT_THAT(run.received("new"), ::testing::ElementsAre("start", "installed"));
  EXPECT_EQ(readText(activeRecord()), "{\n  \"revision\": \"" + kNew + "\"\n}\n");
}

TEST_F(SupervisorTest, AFailedActivationStopsTheTrialAndFallsBack) {
  running(behaviour("old", {send(message("ready")), send(install(kNew)), exitWith(0)},
                    {send(message("ready")), exitWith(0)}));
  installed(kNew, behaviour("new", {}, {send(message("ready")), untilMessage("stop"), exitWith(0)}));
  // A folder with something in it stands where the record belongs, and a file cannot replace it,
  // so saving the activation fails.
  std::filesystem::create_directories(activeRecord() / "in-the-way");
  SupervisedRun run = supervise();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.err, ::testing::HasSubstr("Could not save the installed booth release: "));
  EXPECT_THAT(run.received("new"), ::testing::ElementsAre("start", "stop"));
  auto starts = run.starts();
  // The old booth, the trial of the new one and the old one again: the trial did start and report
  // ready, so it counts here too.
  ASSERT_EQ(starts.size(), 3u) << run.describe();
  EXPECT_EQ(starts[2].first, "old");
  EXPECT_TRUE(json::deepEqual(starts[2].second, startMessage(kNew, false, true)));
}

// Plays one script per case and compares the starts that follow the first. No later start means
// the request was ignored and the supervisor ended with the child.
TEST_F(SupervisorTest, OnlyAValidInstallRequestAfterReadyRestarts) {
  struct Case {
    const char* what;
    json::Array steps;
    int exitCode;
    std::vector<json::Value> laterStarts;
  };
  // A plain exit code is passed through, as 3 is here, while death by a signal becomes 1. A
  // well-formed request for an absent release does restart, but it goes straight back to the old
  // booth with trial false.
  std::vector<Case> cases = {
      {"install before ready", {send(install(kNew)), send(message("ready")), exitWith(0)}, 0, {}},
      {"upper-case revision",
       {send(message("ready")), send(install(std::string(40, 'A'))), exitWith(0)},
       0,
       {}},
      {"short revision", {send(message("ready")), send(install("2222")), exitWith(0)}, 0, {}},
      {"the child simply ends", {send(message("ready")), exitWith(3)}, 3, {}},
      {"killed by a signal", {send(message("ready")), sleepFor(0.1), killItself()}, 1, {}},
      {"missing release",
       {send(message("ready")), send(install(kMissing)), exitWith(0)},
       0,
       {startMessage(kMissing, false, true)}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one temporary folder, so lines from the previous case would otherwise be
    // counted as starts of this one.
    std::filesystem::remove(temp_ / "booths.log");
    running(behaviour("old", c.steps, {send(message("ready")), exitWith(0)}));
    installed(kNew, behaviour("new", {}, {send(message("ready")), exitWith(0)}));
    SupervisedRun run = supervise();
    EXPECT_EQ(run.exitCode, c.exitCode);
    auto starts = run.starts();
    ASSERT_EQ(starts.size(), 1 + c.laterStarts.size()) << run.describe();
    for (std::size_t i = 0; i < c.laterStarts.size(); ++i) {
      EXPECT_EQ(starts[i + 1].first, "old");
      EXPECT_TRUE(json::deepEqual(starts[i + 1].second, c.laterStarts[i]))
          << json::stringify(starts[i + 1].second);
    }
  }
}

TEST_F(SupervisorTest, StopReachesTheChildAndEndsWithZero) {
  // A descriptor the supervisor holds without close-on-exec must not reach the child.
  int stray = ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, 50);
  running(behaviour("old", {send(message("ready")), untilMessage("stop"), exitWith(5)}));
  SupervisedRun run = supervise({}, [](desktop::Supervisor& supervisor) {
    // Right after start: "stop" follows "start" at once.
    supervisor.stop();
  });
  ::close(stray);
  // The child exits with 5, but an end that was asked for through stop() still counts as success.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.received("old"), ::testing::ElementsAre("start", "stop"));
  auto starts = run.log.front();
  auto fds = json::member(starts, "fds")->as_array();
  // These are the standard streams and the message channel on 3. Only the first four are compared,
  // so further descriptors in the child do not matter unless one is the stray.
  EXPECT_THAT(std::vector<double>({json::toNumber(fds[0]), json::toNumber(fds[1]), json::toNumber(fds[2]),
                                   json::toNumber(fds[3])}),
              ::testing::ElementsAre(0, 1, 2, 3));
  // F_DUPFD returned the lowest free number from 50 up, well clear of the low numbers a child
  // takes for its own files.
  for (const auto& fd : fds) {
    EXPECT_NE(json::toNumber(fd), stray);
  }
  auto argv = json::member(starts, "argv")->as_array();
  ASSERT_EQ(argv.size(), 3u);
  EXPECT_EQ(*json::stringOf(argv[0]), "--env-file-if-exists=.env");
  EXPECT_EQ(*json::stringOf(argv[2]), "--managed-booth");
}

}  // namespace
}  // namespace pellora::testing
