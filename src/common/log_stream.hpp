// The booth's failure log. Failures are written as lines on an std::ostream, and many of them carry
// text from a request (a path in an exception's message), so a client that can cause failures could
// otherwise fill the disk through the log. This stream keeps each failure small and a flood short:
// - a line longer than kMaxLogLine bytes is cut there, at a character boundary, and ends in a marker
//   saying how many bytes were left out; control characters become '?', so a line stays one line;
// - a line equal to the one before, within the repeat window, is only counted; the count follows as
//   "… (repeated N times)" when another line comes, on a flush after the window has ended (the
//   console flushes its log on every housekeeping round), or when the stream is destroyed.
// Each finished line, with its line feed, goes to the writer. Written from one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace pellora {

inline constexpr std::size_t kMaxLogLine = 400;

class LogLines : public std::streambuf {
 public:
  using Writer = std::function<void(std::string_view line)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  LogLines(Writer writer, Clock clock, std::chrono::milliseconds window);
  ~LogLines() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  void take(std::string_view text);
  void finishLine();
  void writeRepeats();

  Writer writer_;
  Clock clock_;
  std::chrono::milliseconds window_;
  std::string line_;          // the line so far, at most kMaxLogLine bytes of it
  std::size_t cutBytes_ = 0;  // what the line had beyond those
  std::string last_;
  std::chrono::steady_clock::time_point lastAt_{};
  std::size_t repeats_ = 0;
};

// An ostream over LogLines.
class LogStream : private LogLines, public std::ostream {
 public:
  explicit LogStream(
      Writer writer, Clock clock = [] { return std::chrono::steady_clock::now(); },
      std::chrono::milliseconds window = std::chrono::seconds(10));
};

}  // namespace pellora
