/*
 * Runs the PowerShell command that makes both shortcuts and turns each way it can fail into a
 * std::runtime_error. A start that throws, a run past the time limit and an unsuccessful exit all
 * go through shortcutFailure.
 */
#include <stdexcept>

#include "common/utf8_path.hpp"
#include "platform/shortcut_links.hpp"

namespace pellora::platform {

void createShortcutLinks(const std::filesystem::path& program, const std::filesystem::path& icon,
                         const EnvironmentLookup& lookup, const std::vector<std::string>& environment) {
  auto systemRoot = lookup("SystemRoot");
  if (!systemRoot || systemRoot->empty()) {
    throw std::runtime_error(kNoSystemRoot);
  }
  ProcessOptions options = shortcutCommand(utf8Path(*systemRoot), environment, program, icon);
  TimedRun run;
  try {
    // PowerShell starts in a few seconds even on a slow computer; a minute means it hangs.
    run = runWithTimeLimit(options, std::chrono::minutes(1), Capture::outputAndError);
  } catch (const std::exception& error) {
    throw std::runtime_error(shortcutFailure(error.what(), ""));
  }
  // No status means the time limit ran out, so this test must come before the status is
  // dereferenced below.
  if (!run.status) {
    throw std::runtime_error(shortcutFailure("PowerShell did not finish within a minute", run.errorOutput));
  }
  if (!run.status->success()) {
    throw std::runtime_error(shortcutFailure(run.status->describe(), run.errorOutput));
  }
}

}  // namespace pellora::platform
