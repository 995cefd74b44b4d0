/*
 * Carries out one launcher call: either it only installs its own package for an update, or it
 * installs the package, sets up shortcuts and starts the booth. run() does the work and throws on
 * failure; runAndReport() turns that into an exit code and a message. Both modes share install(),
 * so a revision already unpacked is reused.
 */
#include "launcher/run.hpp"

#include <ostream>
#include <stdexcept>

#include "launcher/install.hpp"
#include "platform/package_layout.hpp"

namespace pellora::launcher {

namespace {

constexpr std::string_view kPrepareUpdate = "--prepare-update";
constexpr std::string_view kCreateShortcuts = "--create-shortcuts";

// Looks at the first argument alone, so a malformed update call still counts as one and gets its
// error on the stream, not in a dialog.
bool isUpdateMode(const std::vector<std::string>& arguments) {
  return !arguments.empty() && arguments.front() == kPrepareUpdate;
}

}  // namespace

LauncherMode parseLauncherMode(const std::vector<std::string>& arguments) {
  LauncherMode mode;
  if (isUpdateMode(arguments)) {
    mode.kind = LauncherMode::Kind::prepareUpdate;
    // Any other count leaves the revision unset, which run() rejects as a mismatch.
    if (arguments.size() == 2) {
      mode.requestedRevision = arguments[1];
    }
    return mode;
  }
  // The option must stand alone: with a second argument after it, the launch goes ahead without
  // the request for shortcuts.
  mode.createShortcuts = arguments.size() == 1 && arguments.front() == kCreateShortcuts;
  return mode;
}

void run(const Launcher& launcher, platform::Dialog& dialog) {
  auto localAppData = platform::localAppDataFolder(launcher.environment);
  if (!localAppData) {
    throw std::runtime_error(kNoLocalAppData);
  }
  std::filesystem::path dataFolder = *localAppData / std::string(platform::kDataFolderName);
  std::filesystem::path versionsFolder = dataFolder / std::string(platform::kVersionsFolderName);
  LauncherMode mode = parseLauncherMode(launcher.arguments);

  if (mode.kind == LauncherMode::Kind::prepareUpdate) {
    // Byte for byte: an upper-case spelling of our revision is a different release.
    if (!mode.requestedRevision || *mode.requestedRevision != launcher.image.revision) {
      throw std::runtime_error(kUpdateMismatch);
    }
    install(versionsFolder, launcher.image);
    return;
  }

  std::filesystem::path revisionFolder;
  try {
    revisionFolder = install(versionsFolder, launcher.image);
  } catch (const std::exception& cause) {
    throw std::runtime_error(kPrepareFailed + std::string(cause.what()));
  }

  // Shortcuts are optional: without a callback the step is skipped, and a failure shows a warning
  // but does not stop the launch.
  if (launcher.configureShortcuts) {
    try {
      launcher.configureShortcuts(dataFolder, revisionFolder, mode.createShortcuts);
    } catch (const std::exception& cause) {
      dialog.show("Could not set up the shortcuts.\n\n" + std::string(cause.what()),
                  platform::kDialogWarning);
    }
  }

  launchDesktop(platform::runtimeExecutable(revisionFolder), platform::desktopEntry(revisionFolder),
                dataFolder, launcher.boothEnvironment, launcher.launch);
}

int runAndReport(const Launcher& launcher, platform::Dialog& dialog, std::ostream& err) {
  try {
    run(launcher, dialog);
    return 0;
  } catch (const std::exception& failure) {
    // An update is run by another program with nobody at the screen, where a dialog would wait for
    // an answer until the caller's time limit.
    if (isUpdateMode(launcher.arguments)) {
      err << "Pellora Lighting: " << failure.what() << "\n";
      err.flush();
    } else {
      dialog.show(failure.what(), platform::kDialogError);
    }
    return 1;
  }
}

}  // namespace pellora::launcher
