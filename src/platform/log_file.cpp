#include "platform/log_file.hpp"

#include <charconv>
#include <cstdio>

#include "common/utf8_path.hpp"
#include "platform/private_files.hpp"
#include "platform/standard_streams.hpp"

namespace pellora::platform {

namespace {

void writeStandardError(std::string_view line) {
  if (line.empty()) return;
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::filesystem::path olderLogFile(const std::filesystem::path& file) {
  std::filesystem::path older = file;
  older += ".1";
  return older;
}

BoothLog::BoothLog(std::filesystem::path file, std::uint64_t bound) : file_(std::move(file)), bound_(bound) {
  try {
    write("");
  } catch (const std::exception&) {
  }
}

BoothLog BoothLog::fromEnvironment(const EnvironmentLookup& environment) {
  auto file = nonEmptyVariable(environment, kLogFileVariable);
  if (!file) return BoothLog();
  std::uint64_t bound = kLogFileBound;
  if (auto limit = nonEmptyVariable(environment, kLogLimitVariable)) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(limit->data(), limit->data() + limit->size(), value);
    if (error == std::errc() && end == limit->data() + limit->size() && value > 0) bound = value;
  }
  return BoothLog(utf8Path(*file), bound);
}

void BoothLog::write(std::string_view line) {
  // Each turn either writes, or moves this process's streams to the file the name leads to now and
  // tries again there; more turns than these mean the other process keeps rotating, and the line is
  // written wherever the streams are.
  for (int turn = 0; file_ && turn < 4; ++turn) {
    // Checked and written under the lock, so two processes cannot both find room for one line.
    StandardErrorLock lock;
    auto current = standardErrorFile();
    auto named = fileAt(*file_);
    if (current && named && current->identity == *named) {
      // A line longer than the whole bound still gets a file of its own.
      if (current->size == 0 || current->size + line.size() <= bound_) {
        writeStandardError(line);
        return;
      }
      // Only the holder of the lock on the file at the name renames it, so the older file is never
      // replaced by a new one that another process has just begun.
      try {
        renameReplacing(*file_, olderLogFile(*file_));
      } catch (const std::exception&) {
      }
    }
    // Rotated now, or by the other process before (or removed, or never ours).
    lock.release();
    try {
      redirectStandardStreams(*file_);
    } catch (const std::exception&) {
      break;
    }
  }
  writeStandardError(line);
}

}  // namespace pellora::platform
