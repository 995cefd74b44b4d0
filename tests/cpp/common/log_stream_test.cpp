// The failure log: lines cut to their bound, control characters kept from breaking a line, and
// repeats counted instead of written.
#include "common/log_stream.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace pellora {
namespace {

using namespace std::chrono_literals;

struct Recorder {
  std::vector<std::string> lines;
  std::chrono::steady_clock::time_point now{};

  LogStream stream(std::chrono::milliseconds window = 10s) {
    return LogStream([this](std::string_view line) { lines.emplace_back(line); }, [this] { return now; },
                     window);
  }
};

TEST(LogStream, LinesAreCutToTheirBoundAtACharacterBoundary) {
  const std::string bound(kMaxLogLine, 'a');
  // "é" is two bytes; placed so that the bound falls between them.
  const std::string straddling = std::string(kMaxLogLine - 1, 'a') + "\xC3\xA9" + "tail";
  struct Case {
    std::string written;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"short line", "short line\n"},
      {bound, bound + "\n"},
      {bound + "b", bound + " \xE2\x80\xA6 (1 more byte)\n"},
      {bound + std::string(16000, 'b'), bound + " \xE2\x80\xA6 (16000 more bytes)\n"},
      {straddling, std::string(kMaxLogLine - 1, 'a') + " \xE2\x80\xA6 (6 more bytes)\n"},
      {"tab\tkept, bell\a and return\r and escape\x1b[2J replaced, F\xC3\xAAte kept",
       "tab\tkept, bell? and return? and escape?[2J replaced, F\xC3\xAAte kept\n"},
  };
  for (const auto& test : cases) {
    Recorder recorder;
    {
      LogStream log = recorder.stream();
      log << test.written << std::endl;
    }
    ASSERT_EQ(recorder.lines.size(), 1u) << test.written.substr(0, 40);
    EXPECT_EQ(recorder.lines[0], test.expected);
  }
}

TEST(LogStream, AFloodOfOneFailureWritesAHandfulOfLines) {
  Recorder recorder;
  {
    LogStream log = recorder.stream();
    const std::string failure =
        "filesystem error: could not read a public file [" + std::string(16000, 'x') + "]";
    for (int i = 0; i < 10000; ++i) log << failure << std::endl;
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_LE(recorder.lines[0].size(), kMaxLogLine + 40);

    // Another line ends the run and the count comes first.
    log << "Housekeeping failed: x" << std::endl;
    ASSERT_EQ(recorder.lines.size(), 3u);
    EXPECT_EQ(recorder.lines[1], "\xE2\x80\xA6 (repeated 9999 times)\n");
    EXPECT_EQ(recorder.lines[2], "Housekeeping failed: x\n");
  }
  EXPECT_EQ(recorder.lines.size(), 3u);
}

TEST(LogStream, TheRepeatWindowEndsOnAFlushAndTheLineIsWrittenAgainAfterIt) {
  Recorder recorder;
  {
    LogStream log = recorder.stream(10s);
    log << "same" << std::endl;
    log << "same" << std::endl;
    recorder.now += 9s;
    log.flush();  // still inside the window: nothing to add
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"same\n"}));

    recorder.now += 1s;
    log.flush();
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"same\n", "\xE2\x80\xA6 (repeated 1 time)\n"}));

    // After the window the line is news again, and opens a new window.
    log << "same" << std::endl;
    log << "same" << std::endl;
    log << "same" << std::endl;
    log << "unfinished";
  }
  // Destroyed: the unfinished line and the pending count are not lost.
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"same\n", "\xE2\x80\xA6 (repeated 1 time)\n", "same\n",
                                                      "\xE2\x80\xA6 (repeated 2 times)\n", "unfinished\n"}));
}

TEST(LogStream, AlternatingLinesAreAllWritten) {
  Recorder recorder;
  {
    LogStream log = recorder.stream();
    for (int i = 0; i < 6; ++i) log << (i % 2 == 0 ? "a" : "b") << "\n";
  }
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"a\n", "b\n", "a\n", "b\n", "a\n", "b\n"}));
}

}  // namespace
}  // namespace pellora
