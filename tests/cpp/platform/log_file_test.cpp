// booth.log shared by two real processes, as the supervisor and the managed booth share it: each
// writes through its own BoothLog onto one file opened for appending, as the launcher opens it.
#include "platform/log_file.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream text(readText(file));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::string line(char writer, int n) {
  return std::string(1, writer) + " " + std::to_string(n) + " " + std::string(80, writer) + "\n";
}

// A process whose standard output and error are `log`, running `body` with a BoothLog of its own.
pid_t startWriter(int log, const fs::path& file, std::uint64_t bound,
                  const std::function<void(platform::BoothLog&)>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    platform::BoothLog boothLog(file, bound);
    body(boothLog);
    ::_exit(0);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Signal {
  int fds[2] = {-1, -1};
  Signal() {
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  }
  ~Signal() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void give() const { (void)!::write(fds[1], "x", 1); }
  void await() const {
    char byte;
    (void)!::read(fds[0], &byte, 1);
  }
};

TEST(BoothLog, TheOtherProcessFollowsARotationBeforeItsNextLine) {
  TempFolder folder;
  const fs::path file = folder / "booth.log";
  const std::uint64_t bound = 4096;
  int log = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(log, 0);

  Signal wrote, rotated;
  // The quiet one: writes once, then again only after the other has filled and rotated the file.
  pid_t quiet = startWriter(log, file, bound, [&](platform::BoothLog& boothLog) {
    boothLog.write("quiet before\n");
    wrote.give();
    rotated.await();
    boothLog.write("quiet after\n");
  });
  wrote.await();
  pid_t busy = startWriter(log, file, bound, [&](platform::BoothLog& boothLog) {
    for (int n = 0; n < 60; ++n) boothLog.write(line('b', n));
  });
  EXPECT_EQ(waitFor(busy), 0);
  rotated.give();
  EXPECT_EQ(waitFor(quiet), 0);
  // A process started later on the stale streams (a restarted booth inheriting the supervisor's)
  // writes into the current file too.
  pid_t late = startWriter(log, file, bound, [](platform::BoothLog& boothLog) { boothLog.write("late\n"); });
  EXPECT_EQ(waitFor(late), 0);
  ::close(log);

  const fs::path older = platform::olderLogFile(file);
  EXPECT_EQ(older, folder / "booth.log.1");
  EXPECT_LE(fs::file_size(file), bound);
  EXPECT_LE(fs::file_size(older), bound);
  std::vector<std::string> current = linesOf(file);
  ASSERT_GE(current.size(), 3u);
  EXPECT_EQ(current[current.size() - 2], "quiet after");
  EXPECT_EQ(current.back(), "late");
  EXPECT_TRUE(current.front().starts_with("b ")) << current.front();
  // 60 lines of 85 bytes fill 4096 bytes once and then some: the file was rotated once, and the
  // older file holds the first lines, the quiet one's first among them.
  std::vector<std::string> old = linesOf(older);
  ASSERT_FALSE(old.empty());
  EXPECT_EQ(old.front(), "quiet before");
  EXPECT_EQ(old.back().substr(0, 2), "b ");
  EXPECT_EQ(old.size() - 1 + current.size() - 2, 60u);
}

TEST(BoothLog, TwoProcessesWritingAtOnceKeepBothFilesWithinTheBound) {
  TempFolder folder;
  const fs::path file = folder / "booth.log";
  const std::uint64_t bound = 16 * 1024;
  int log = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(log, 0);
  auto flood = [](char writer) {
    return [writer](platform::BoothLog& boothLog) {
      for (int n = 0; n < 3000; ++n) boothLog.write(line(writer, n));
    };
  };
  pid_t first = startWriter(log, file, bound, flood('a'));
  pid_t second = startWriter(log, file, bound, flood('b'));
  EXPECT_EQ(waitFor(first), 0);
  EXPECT_EQ(waitFor(second), 0);
  ::close(log);

  // Each line is checked and written under the file's lock, so the bound holds exactly; and the
  // older file was rotated because the next line would not fit.
  const std::regex whole(R"(([ab]) \d+ \1{80})");
  const fs::path older = platform::olderLogFile(file);
  EXPECT_LE(fs::file_size(file), bound);
  EXPECT_LE(fs::file_size(older), bound);
  EXPECT_GT(fs::file_size(older) + line('a', 2999).size(), bound);
  for (const fs::path& each : {file, older}) {
    SCOPED_TRACE(each.filename().string());
    for (const auto& text : linesOf(each)) ASSERT_TRUE(std::regex_match(text, whole)) << text;
  }
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"booth.log", "booth.log.1"}));
}

}  // namespace
}  // namespace pellora::testing
