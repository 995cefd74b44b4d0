// booth.log: the standard output and error of the supervisor and of the managed booth, appended by
// both. The launcher starts the supervisor with both streams on the file and names the file in
// PELLORA_LOG_FILE; the supervisor's children inherit the streams and the variable. Each process
// writes its log lines through its own BoothLog, which keeps the file within its bound: a line that
// would take the file past it first renames the file to "booth.log.1" (replacing the older one) and
// points the process's streams at a new booth.log. The other process, still writing to the renamed
// file, sees before its next line that the name now leads to another file and follows it there.
// A line is checked and written under a lock on the file (on POSIX), so two processes writing at
// once keep the bound too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/data_folder.hpp"

namespace pellora::platform {

inline constexpr std::string_view kLogFileVariable = "PELLORA_LOG_FILE";
// A smaller bound in bytes; only the tests set it.
inline constexpr std::string_view kLogLimitVariable = "PELLORA_LOG_LIMIT_BYTES";
inline constexpr std::uint64_t kLogFileBound = 4 * 1024 * 1024;

// Where a full log goes: "booth.log" becomes "booth.log.1".
std::filesystem::path olderLogFile(const std::filesystem::path& file);

class BoothLog {
 public:
  // Lines go to standard error as they are.
  BoothLog() = default;
  // Standard error belongs to `file` (it is pointed there now if it is not), kept within `bound`
  // bytes.
  BoothLog(std::filesystem::path file, std::uint64_t bound);
  // The file PELLORA_LOG_FILE names, if any, with the bound PELLORA_LOG_LIMIT_BYTES gives or the
  // default one.
  static BoothLog fromEnvironment(const EnvironmentLookup& environment);

  // Writes one line, with its line feed, on standard error. A log that cannot be kept or written
  // has nowhere to report that, so failures are ignored.
  void write(std::string_view line);

 private:
  std::optional<std::filesystem::path> file_;
  std::uint64_t bound_ = kLogFileBound;
};

}  // namespace pellora::platform
