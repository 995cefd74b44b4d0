// Starting the booth's desktop process and waiting until it reports on the ready file, exits, or
// runs out of time. The launcher never stops the booth: a slow one may still come up afterwards.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pellora::launcher {

struct LaunchSettings {
  std::chrono::milliseconds pollPeriod{50};
  std::chrono::milliseconds deadline{15000};
};

struct ReadyReport {
  bool ready = false;
  std::string error;
};

// The ready file's report, or nothing while it is missing, half written or not such an object.
std::optional<ReadyReport> readReadyFile(const std::filesystem::path& file);

// Starts `runtime --env-file-if-exists=.env entry` in `dataFolder` with `environment` plus
// PELLORA_DESKTOP_READY_FILE, standard output and error appended to booth.log. Returns once the booth
// reported ready; throws std::runtime_error with the text for the user otherwise.
void launchDesktop(const std::filesystem::path& runtime, const std::filesystem::path& entry,
                   const std::filesystem::path& dataFolder, std::vector<std::string> environment,
                   const LaunchSettings& settings = {});

}  // namespace pellora::launcher
