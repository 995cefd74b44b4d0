/*
 * Exercises process starting, the choice of data folder and the system dialog through their
 * visible effects. Real /bin/sh children are run and judged by their output, exit status and
 * duration. The folder choice gets its variables from a lookup function, so the environment of the
 * test process plays no part, and the dialog is judged by its captured standard error. The tests
 * share no state and can run in any order.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <map>

#include "platform/data_folder.hpp"
#include "platform/dialog.hpp"
#include "platform/process.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

using namespace std::chrono_literals;

TEST(Process, AChildGetsItsStreamsAndChannelAndNothingElse) {
  TempFolder temp;
  // F_DUPFD returns the lowest free descriptor from 50 up, without close-on-exec, so a leak into
  // the child would show as an extra number in its list.
  int stray = ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, 50);  // deliberately inheritable
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  auto output = platform::OutputFile::openForAppend(temp / "out.txt");
  platform::ProcessOptions options;
  options.program = "/bin/sh";
  // tr turns the newline after each descriptor into a space, which is why the expected text has a
  // space before its line break.
  options.arguments = {
      "-c", "echo \"channel=$PELLORA_MESSAGE_CHANNEL fds=$(ls /proc/self/fd | tr '\\n' ' ')\"; pwd"};
  options.environment = {"PATH=/usr/bin:/bin"};
  options.workingFolder = temp.path();
  options.output = platform::StandardStream::to(output.native());
  // Whatever number the pipe end has here, the child must find it as descriptor 3 and be told so
  // in its environment.
  options.channel = channel[1];
  platform::Process child = platform::startProcess(options);
  // The child has to finish before the file is read, or the output could be incomplete.
  EXPECT_EQ(child.wait().code, 0);
  ::close(stray);
  ::close(channel[0]);
  ::close(channel[1]);
  output.close();
  // 0-2 the streams, 3 the channel, 4 the folder ls reads.
  EXPECT_EQ(readText(temp / "out.txt"), "channel=3 fds=0 1 2 3 4 \n" + temp.path().string() + "\n");
}

TEST(Process, ExitStatusesReadAsTheUserSeesThem) {
  auto run = [](const char* script) {
    platform::ProcessOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    return platform::startProcess(options).wait().describe();
  };
  EXPECT_EQ(run("exit 0"), "<nil>");
  EXPECT_EQ(run("exit 1"), "exit status 1");
  // $$ is the shell's own process id, so the shell ends itself by the signal instead of exiting
  // with a code.
  EXPECT_EQ(run("kill -9 $$"), "signal: killed");
  EXPECT_EQ(run("kill -15 $$"), "signal: terminated");
}

TEST(Process, StartFailuresAndTimeLimitsAreReported) {
  platform::ProcessOptions missing;
  missing.program = "/nonexistent/program";
  // A program that cannot be run is reported by startProcess itself, not by an exit status from
  // the child.
  EXPECT_THROW(platform::startProcess(missing), std::system_error);

  platform::ProcessOptions slow;
  slow.program = "/bin/sh";
  // exec replaces the shell with sleep, so ending that one process also closes standard error; a
  // separate sleep could hold it open.
  slow.arguments = {"-c", "echo partial >&2; exec sleep 10"};
  auto started = std::chrono::steady_clock::now();
  platform::TimedRun run = platform::runWithTimeLimit(slow, 300ms);
  // No status means the limit ran out, yet the text written before that is kept.
  EXPECT_FALSE(run.status.has_value());
  EXPECT_EQ(run.errorOutput, "partial\n");
  // Lies between the 300 ms limit and the 10 s sleep, so it fails if the child was waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

  platform::ProcessOptions quick = slow;
  quick.arguments = {"-c", "echo done >&2; exit 4"};
  run = platform::runWithTimeLimit(quick, 10s);
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(run.status->code, 4);
  EXPECT_EQ(run.errorOutput, "done\n");
}

TEST(DataFolder, FollowsLocalAppDataThenXdgThenHome) {
  struct Case {
    std::map<std::string, std::string> variables;
    // Holds nullopt when no variable yields a folder.
    std::optional<std::string> folder;
  };
  // An empty variable counts as unset, so an empty LOCALAPPDATA falls through to XDG_DATA_HOME.
  // Only HOME gets a subfolder appended: /h becomes /h/.local/share.
  std::vector<Case> cases = {
      {{{"LOCALAPPDATA", "/l"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/l"},
      {{{"LOCALAPPDATA", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x"},
      {{{"HOME", "/h"}}, "/h/.local/share"},
      {{{"LOCALAPPDATA", ""}, {"XDG_DATA_HOME", ""}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto folder = platform::localAppDataFolder([&](std::string_view name) -> std::optional<std::string> {
      auto found = c.variables.find(std::string(name));
      // Keeps unset (nullopt) apart from set but empty (""), so skipping empty values is left to
      // the code under test.
      return found == c.variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
    EXPECT_EQ(folder ? std::optional<std::string>(folder->string()) : std::nullopt, c.folder);
  }
}

TEST(Dialog, TheSystemDialogWritesToStandardErrorAndAnswersNoToQuestions) {
  platform::SystemDialog dialog;
  ::testing::internal::CaptureStderr();
  auto error = dialog.show("The booth exited before it started (exit status 1).", platform::kDialogError);
  auto question = dialog.show("Add shortcuts?", platform::kDialogQuestion);
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed,
            "Pellora Lighting Booth: The booth exited before it started (exit status 1).\n"
            "Pellora Lighting Booth: Add shortcuts?\n");
  EXPECT_EQ(error.answer, platform::kAnswerOk);
  // Nobody can answer a question printed to standard error, so the one thing that matters is that
  // it never counts as a yes.
  EXPECT_NE(question.answer, platform::kAnswerYes);
}

}  // namespace
}  // namespace pellora::testing
