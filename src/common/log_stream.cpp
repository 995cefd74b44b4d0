/*
 * Gathers stream output into one capped line and hands each finished line to the writer or counts
 * it as a repeat. Single characters come through overflow and blocks through xsputn; both feed
 * take, where a line feed calls finishLine. A pending count goes out before the next written line.
 */
#include "common/log_stream.hpp"

namespace pellora {

namespace {

bool isContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The bytes of the sequence that a UTF-8 lead byte starts (1 for anything else).
std::size_t sequenceLength(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte >= 0xF0) return 4;
  if (byte >= 0xE0) return 3;
  if (byte >= 0xC0) return 2;
  return 1;
}

// Drops a character that the cut left incomplete at the end; the number of bytes dropped.
std::size_t dropIncompleteCharacter(std::string& text) {
  // If 400 bytes end in the first two of a three-byte character, lead is 398 and 398 + 3 passes
  // 400, so two bytes are dropped.
  std::size_t start = text.size();
  while (start > 0 && text.size() - start < 4 && isContinuationByte(text[start - 1])) --start;
  if (start == 0) return 0;
  const std::size_t lead = start - 1;
  if (lead + sequenceLength(text[lead]) <= text.size()) return 0;
  const std::size_t dropped = text.size() - lead;
  text.resize(lead);
  return dropped;
}

}  // namespace

LogLines::LogLines(Writer writer, Clock clock, std::chrono::milliseconds window)
    : writer_(std::move(writer)), clock_(std::move(clock)), window_(window) {}

LogLines::~LogLines() {
  try {
    if (!line_.empty() || cutBytes_ > 0) finishLine();
    writeRepeats();
  } catch (...) {
    // Nowhere is left to report a log that cannot be written.
  }
}

LogLines::int_type LogLines::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char character = traits_type::to_char_type(c);
  take(std::string_view(&character, 1));
  return c;
}

std::streamsize LogLines::xsputn(const char* text, std::streamsize count) {
  take(std::string_view(text, static_cast<std::size_t>(count)));
  return count;
}

int LogLines::sync() {
  if (repeats_ > 0 && clock_() - lastAt_ >= window_) writeRepeats();
  return 0;
}

void LogLines::take(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      finishLine();
    } else if (line_.size() < kMaxLogLine) {
      // Where char is signed, bytes from 0x80 up would compare below 0x20 without this cast and
      // become '?'.
      const auto byte = static_cast<unsigned char>(c);
      line_ += (byte < 0x20 && c != '\t') || byte == 0x7F ? '?' : c;
    } else {
      ++cutBytes_;
    }
  }
}

void LogLines::finishLine() {
  std::string line = std::move(line_);
  line_.clear();
  if (cutBytes_ > 0) {
    // The dropped bytes had been accepted into the line, so they join the count: 5 past the limit
    // plus 2 dropped makes 7.
    cutBytes_ += dropIncompleteCharacter(line);
    line += " \xE2\x80\xA6 (" + std::to_string(cutBytes_) + (cutBytes_ == 1 ? " more byte)" : " more bytes)");
    cutBytes_ = 0;
  }
  const auto now = clock_();
  // lastAt_ moves only when a line is written, not when one is counted, so a steady flood still
  // shows its line about once per window.
  if (line == last_ && now - lastAt_ < window_) {
    ++repeats_;
    return;
  }
  writeRepeats();
  writer_(line + "\n");
  last_ = std::move(line);
  lastAt_ = now;
}

void LogLines::writeRepeats() {
  if (repeats_ == 0) return;
  const std::size_t repeats = repeats_;
  repeats_ = 0;
  writer_("\xE2\x80\xA6 (repeated " + std::to_string(repeats) + (repeats == 1 ? " time)\n" : " times)\n"));
}

// LogLines is the first base, so the buffer exists before std::ostream receives its pointer and
// outlives it on destruction.
LogStream::LogStream(Writer writer, Clock clock, std::chrono::milliseconds window)
    : LogLines(std::move(writer), std::move(clock), window), std::ostream(static_cast<LogLines*>(this)) {}

}  // namespace pellora
