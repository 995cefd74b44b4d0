#include "platform/log_file.hpp"

#include <charconv>
#include <cstdio>

#include "common/utf8_path.hpp"
#include "platform/private_files.hpp"
#include "platform/standard_streams.hpp"

namespace pellora::platform {

std::filesystem::path olderLogFile(const std::filesystem::path& file) {
  std::filesystem::path older = file;
  older += ".1";
  return older;
}

BoothLog::BoothLog(std::filesystem::path file, std::uint64_t bound) : file_(std::move(file)), bound_(bound) {
  try {
    keepWithinBound(0);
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
  if (file_) {
    try {
      keepWithinBound(line.size());
    } catch (const std::exception&) {
    }
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void BoothLog::keepWithinBound(std::uint64_t adding) {
  auto current = standardErrorFile();
  auto named = fileAt(*file_);
  if (!current || !named || current->identity != *named) {
    // Rotated by the other process (or removed, or never ours): write where the name leads now.
    redirectStandardStreams(*file_);
    current = standardErrorFile();
    if (!current) return;
  }
  // A line longer than the whole bound still gets a file of its own.
  if (current->size == 0 || current->size + adding <= bound_) return;
  try {
    renameReplacing(*file_, olderLogFile(*file_));
  } catch (const std::exception&) {
    // The other process rotated it a moment ago: its new file is ours too.
  }
  redirectStandardStreams(*file_);
}

}  // namespace pellora::platform
