// booth.log's rotation on Windows, in this one process: its standard error is lent to the log and
// given back afterwards. Checks that the C runtime's descriptors and the process's standard handles
// move to the new file, and that a log renamed away by someone else is followed.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/log_file.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream text(readText(file));
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Standard error as it was before the test lent it out.
class SavedStandardError {
 public:
  SavedStandardError() : fd_(_dup(2)), handle_(GetStdHandle(STD_ERROR_HANDLE)) {}
  ~SavedStandardError() {
    std::fflush(stderr);
    _dup2(fd_, 2);
    _close(fd_);
    SetStdHandle(STD_ERROR_HANDLE, handle_);
  }

 private:
  int fd_;
  HANDLE handle_;
};

TEST(BoothLogWindows, RotatesAtTheBoundAndFollowsARenamedLog) {
  TempFolder folder;
  const fs::path file = folder / "booth.log";
  HANDLE handleDuring = nullptr;
  {
    SavedStandardError saved;
    platform::BoothLog log(file, 1000);
    for (int n = 0; n < 30; ++n) log.write("line " + std::to_string(n) + " " + std::string(40, 'x') + "\n");
    // Another process rotating looks like this from here: the name leads to another file.
    fs::rename(file, folder / "elsewhere.log");
    log.write("after\n");
    handleDuring = GetStdHandle(STD_ERROR_HANDLE);
  }
  EXPECT_NE(handleDuring, GetStdHandle(STD_ERROR_HANDLE)) << "children would inherit the old log";

  EXPECT_EQ(linesOf(file), std::vector<std::string>{"after"});
  const std::vector<std::string> older = linesOf(platform::olderLogFile(file));
  const std::vector<std::string> renamed = linesOf(folder / "elsewhere.log");
  ASSERT_FALSE(older.empty());
  ASSERT_FALSE(renamed.empty());
  EXPECT_EQ(older.front().substr(0, 7), "line 0 ");
  EXPECT_EQ(older.size() + renamed.size(), 30u);
  EXPECT_EQ(renamed.back().substr(0, 8), "line 29 ");
  for (const fs::path& each : {platform::olderLogFile(file), folder / "elsewhere.log"}) {
    EXPECT_LE(fs::file_size(each), 1000u) << each.string();
  }
}

}  // namespace
}  // namespace pellora::testing
