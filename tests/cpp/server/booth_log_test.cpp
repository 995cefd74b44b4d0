// What a client without an account can make the booth write to its log: a real console with its
// standard error on the log file, as the launcher starts it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>

#include "common/log_stream.hpp"
#include "platform/log_file.hpp"
#include "server/test_booth.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A booth in `root` whose log is root/stderr.txt, the file its standard error is.
TestBooth::Options loggingTo(const TempFolder& root, std::map<std::string, std::string> environment = {}) {
  TestBooth::Options options = reusing(root.path());
  options.environment = std::move(environment);
  options.environment[std::string(platform::kLogFileVariable)] = (root / "stderr.txt").string();
  return options;
}

// Sends every path on one connection, in turn; the statuses that came back.
std::map<int, int> getAll(const TestBooth& booth, const std::vector<std::string>& paths) {
  Connection connection(booth.port());
  std::map<int, int> statuses;
  for (const auto& path : paths) {
    if (!connection.send(requestText(Call{"GET", path}, booth.port()))) break;
    auto response = connection.read();
    if (!response) break;
    ++statuses[response->status];
  }
  return statuses;
}

TEST(BoothLog, AStaticNameLongerThanTheFileSystemTakesIsNotFoundAndLeavesTheLogAlone) {
  TempFolder root;
  TestBooth booth(loggingTo(root));
  const std::string path = "/" + std::string(16000, 'a') + ".html";
  const std::string before = booth.errorOutput();

  Response once = get(booth, path);
  EXPECT_EQ(once.status, 404);
  EXPECT_EQ(once.error(), "File not found.");
  const std::string after = booth.errorOutput();
  ASSERT_TRUE(after.starts_with(before));
  const std::string added = after.substr(before.size());
  EXPECT_LE(linesOf(added).size(), 1u) << added;
  EXPECT_LE(added.size(), kMaxLogLine + 40) << added.substr(0, 200);

  const std::vector<std::string> flood(10000, path);
  EXPECT_EQ(getAll(booth, flood), (std::map<int, int>{{404, 10000}}));
  EXPECT_EQ(booth.errorOutput(), after);
  EXPECT_LT(fs::file_size(root / "stderr.txt"), platform::kLogFileBound);
}

TEST(BoothLog, RepeatedFailuresAreCountedAndAlternatingOnesRotateTheLog) {
  TempFolder root;
  // A lookup that fails for another reason than a missing file: links that lead to themselves.
  fs::create_directories(root / "public");
  fs::create_symlink("loop-a.html", root / "public" / "loop-a.html");
  fs::create_symlink("loop-b.html", root / "public" / "loop-b.html");
  const std::uint64_t bound = 64 * 1024;
  TestBooth booth(loggingTo(root, {{std::string(platform::kLogLimitVariable), std::to_string(bound)}}));
  const std::size_t before = linesOf(booth.errorOutput()).size();

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(getAll(booth, std::vector<std::string>(10000, "/loop-a.html")),
            (std::map<int, int>{{500, 10000}}));
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  EXPECT_EQ(getAll(booth, {"/loop-b.html"}), (std::map<int, int>{{500, 1}}));

  // Each window of the repeat rule writes the line once and its count once.
  std::vector<std::string> lines = linesOf(booth.errorOutput());
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_LE(lines.size(), 2 * (static_cast<std::size_t>(seconds.count()) / 10 + 1) + 1);
  EXPECT_NE(lines.back().find("loop-b.html"), std::string::npos) << lines.back();
  const std::regex repeated("\xE2\x80\xA6 \\(repeated (\\d+) times?\\)");
  std::size_t counted = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::smatch match;
    if (std::regex_match(lines[i], match, repeated)) {
      counted += std::stoul(match[1]);
    } else {
      EXPECT_NE(lines[i].find("loop-a.html"), std::string::npos) << lines[i];
      EXPECT_LE(lines[i].size(), kMaxLogLine + 40);
      ++counted;
    }
  }
  EXPECT_EQ(counted, 10000u);

  // Failures that alternate are all news: the log fills and is rotated, never past its bound.
  std::vector<std::string> alternating;
  for (int i = 0; i < 10000; ++i) alternating.push_back(i % 2 == 0 ? "/loop-a.html" : "/loop-b.html");
  EXPECT_EQ(getAll(booth, alternating), (std::map<int, int>{{500, 10000}}));
  const fs::path log = root / "stderr.txt";
  EXPECT_LE(fs::file_size(log), bound);
  EXPECT_LE(fs::file_size(platform::olderLogFile(log)), bound);
  EXPECT_GT(fs::file_size(platform::olderLogFile(log)), bound / 2);
  lines = linesOf(booth.errorOutput());
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("loop-b.html"), std::string::npos) << lines.back();
}

}  // namespace
}  // namespace pellora::testing
