/*
 * Runs launchDesktop against small shell scripts that play the booth, and checks what the launcher
 * reports, what it passes on and what it leaves behind. A script answers through the file named by
 * PELLORA_DESKTOP_READY_FILE, and the launcher returns once that answer, the script's exit or the
 * deadline settles the matter. The launch helper turns the result into text, empty for success.
 * Scripts that outlive their launch record their process id so that the test can kill them.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "launcher/launch_desktop.hpp"
#include "platform/process.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

using namespace std::chrono_literals;

// A fake booth: a shell script run as the runtime, with the entry path as its last argument.
struct FakeBooth {
  const char* what;
  std::string script;                  // body after "#!/bin/sh"
  std::optional<std::string> failure;  // expected text before "\n\nLog: "; none for ready
  std::chrono::milliseconds deadline = 10s;
};

// Installs the body as the runtime and launches it with the data folder inside the same temporary
// folder, so a second call with the same folder replaces the script but finds the earlier log.
std::string launch(const TempFolder& temp, const std::string& body, std::chrono::milliseconds deadline,
                   std::vector<std::string> environment = platform::currentEnvironment()) {
  writeScript(temp / "runtime", "#!/bin/sh\n" + body);
  launcher::LaunchSettings settings;
  settings.deadline = deadline;
  try {
    launcher::launchDesktop(temp / "runtime", temp / "lib" / "desktop", temp / "data", std::move(environment),
                            settings);
    return "";
  } catch (const std::exception& failure) {
    return failure.what();
  }
}

void killRecorded(const std::filesystem::path& pidFile) {
  std::string pid = readText(pidFile);
  // Scripts that record no process id have nothing to be killed here, and std::stoi would throw on
  // an empty text.
  if (!pid.empty()) {
    ::kill(std::stoi(pid), SIGKILL);
  }
}

TEST(LaunchDesktop, ReportsEachOutcomeOfTheReadyFile) {
  // A ready report stands even if the booth exits right after it, but an error beside it wins.
  // Incomplete JSON means the answer is not there yet. Values of the wrong type, such as 1 for
  // ready or 2 for error, count as no answer, so the exit decides. Without an answer even exit
  // status 0 is a failure, and it is shown as <nil>.
  std::vector<FakeBooth> booths = {
      {"ready and running", "printf '{\"ready\":true}' > \"$PELLORA_DESKTOP_READY_FILE\"\nexec sleep 2\n",
       std::nullopt},
      {"ready, then gone at once", "printf '{\"ready\":true}' > \"$PELLORA_DESKTOP_READY_FILE\"\nexit 0\n",
       std::nullopt},
      {"half written, completed later",
       "printf '{\"ready\":' > \"$PELLORA_DESKTOP_READY_FILE\"\nsleep 0.3\n"
       "printf '{\"ready\":true}' > \"$PELLORA_DESKTOP_READY_FILE\"\nexec sleep 2\n",
       std::nullopt},
      {"ready and error",
       "printf '{\"ready\":true,\"error\":\"x\"}' > \"$PELLORA_DESKTOP_READY_FILE\"\nexec sleep 2\n", "x"},
      {"own error",
       "printf '{\"error\":\"Invalid PELLORA_PORT.\"}' > \"$PELLORA_DESKTOP_READY_FILE\"\nexit 1\n",
       "Invalid PELLORA_PORT."},
      {"exit 1 without a report", "exit 1\n", "The booth exited before it started (exit status 1)."},
      {"not ready, then exit 0",
       "printf '{\"ready\":false}' > \"$PELLORA_DESKTOP_READY_FILE\"\nsleep 0.2\nexit 0\n",
       "The booth exited before it started (<nil>)."},
      {"wrong types, then killed",
       "printf '{\"ready\":1,\"error\":2}' > \"$PELLORA_DESKTOP_READY_FILE\"\nsleep 0.2\nkill -9 $$\n",
       "The booth exited before it started (signal: killed)."},
      {"never answers", "echo $$ > pid\nexec sleep 5\n", "The booth is taking longer than expected to start.",
       400ms},
  };
  for (const auto& booth : booths) {
    SCOPED_TRACE(booth.what);
    TempFolder temp;
    // The booth starts in the data folder, so the script first changes to its own. Otherwise the
    // pid file would land beside booth.log and break the listing below.
    std::string message = launch(temp, "cd \"$(dirname \"$0\")\"\n" + booth.script, booth.deadline);
    auto log = (temp / "data" / "booth.log").string();
    if (booth.failure) {
      EXPECT_EQ(message, *booth.failure + "\n\nLog: " + log);
    } else {
      EXPECT_EQ(message, "");
    }
    // The startup folder goes on every way out.
    EXPECT_THAT(namesIn(temp / "data"), ::testing::ElementsAre("booth.log"));
    killRecorded(temp / "pid");
  }
}

TEST(LaunchDesktop, TheBoothIsLeftRunningAfterTheDeadline) {
  TempFolder temp;
  auto started = std::chrono::steady_clock::now();
  // The shell writes its own process id, and exec keeps that id for sleep, so the recorded number
  // still names the running process.
  std::string message = launch(temp, "echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 5\n", 300ms);
  EXPECT_THAT(message, ::testing::StartsWith("The booth is taking longer than expected to start."));
  // The script would sleep for 5 seconds, so returning within 3 shows that the launcher did not
  // wait for it to end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  int pid = std::stoi(readText(temp / "pid"));
  // Signal 0 delivers nothing and only asks whether the process id still exists.
  EXPECT_EQ(::kill(pid, 0), 0) << "the launcher must not stop a slow booth";
  ::kill(pid, SIGKILL);
}

TEST(LaunchDesktop, StartsTheBoothWithItsCommandLineFolderEnvironmentAndLog) {
  TempFolder temp;
  // A descriptor the launcher holds without close-on-exec must still not reach the booth.
  int stray = ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, 50);
  ASSERT_GE(stray, 0);
  auto environment = platform::currentEnvironment();
  // The launcher's own environment already names a ready file. The launcher must replace that
  // value, or the script would create stale.json, which the last check rules out.
  platform::setVariable(environment, "PELLORA_DESKTOP_READY_FILE", (temp / "stale.json").string());
  platform::setVariable(environment, "PELLORA_TEST_MARK", "carried");
  // Everything the script prints lands in the log. The ready report is written last, so the output
  // is complete by the time the launcher can see it. The read must fail at once on an empty
  // standard input and not wait.
  std::string body =
      "echo \"args=$*\"\necho \"cwd=$(pwd)\"\necho \"mark=$PELLORA_TEST_MARK\"\necho "
      "\"log=$PELLORA_LOG_FILE\"\n"
      "ls /proc/$$/fd/" +
      std::to_string(stray) +
      " >/dev/null 2>&1 && echo leaked || echo sealed\n"
      "read line || echo \"stdin empty\"\n"
      "echo to-stderr >&2\n"
      "printf '{\"ready\":true}' > \"$PELLORA_DESKTOP_READY_FILE\"\n";
  EXPECT_EQ(launch(temp, body, 10s, environment), "");
  EXPECT_EQ(launch(temp, "echo second start\nprintf '{\"ready\":true}' > \"$PELLORA_DESKTOP_READY_FILE\"\n",
                   10s, environment),
            "");
  ::close(stray);
  std::string log = readText(temp / "data" / "booth.log");
  EXPECT_THAT(log,
              ::testing::HasSubstr("args=--env-file-if-exists=.env " + (temp / "lib" / "desktop").string()));
  EXPECT_THAT(log, ::testing::HasSubstr("cwd=" + (temp / "data").string()));
  EXPECT_THAT(log, ::testing::HasSubstr("mark=carried"));
  // The booth keeps its log within bounds itself and must know which file its streams are.
  EXPECT_THAT(log, ::testing::HasSubstr("log=" + (temp / "data" / "booth.log").string() + "\n"));
  EXPECT_THAT(log, ::testing::HasSubstr("sealed"));
  EXPECT_THAT(log, ::testing::HasSubstr("stdin empty"));
  EXPECT_THAT(log, ::testing::HasSubstr("to-stderr"));
  EXPECT_LT(log.find("to-stderr"), log.find("second start")) << "the log is appended, never truncated";
  EXPECT_FALSE(std::filesystem::exists(temp / "stale.json"));
}

TEST(LaunchDesktop, AMissingRuntimeFailsWithTheStartError) {
  TempFolder temp;
  launcher::LaunchSettings settings;
  try {
    launcher::launchDesktop(temp / "missing", temp / "lib" / "desktop", temp / "data",
                            platform::currentEnvironment(), settings);
    ADD_FAILURE() << "started";
  } catch (const std::exception& failure) {
    // This is the system's text for ENOENT: the reason the program could not be started has to
    // reach the caller, not only the log.
    EXPECT_THAT(failure.what(), ::testing::HasSubstr("No such file or directory"));
  }
  // The log already exists when the start fails, and the startup folder is removed on this way out
  // too.
  EXPECT_THAT(namesIn(temp / "data"), ::testing::ElementsAre("booth.log"));
}

}  // namespace
}  // namespace pellora::testing
