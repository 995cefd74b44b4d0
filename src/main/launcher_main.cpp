// The launcher: unpacks the package it carries, starts the booth and waits until it is ready.
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "launcher/run.hpp"
#include "launcher/shortcuts.hpp"
#include "platform/command_line.hpp"
#include "platform/dialog.hpp"
#include "platform/own_executable.hpp"
#include "platform/process.hpp"
#include "platform/shortcut_links.hpp"

extern "C" {
// Symbols supplied at link time. They are declared as arrays so that the name itself is the
// address of the first byte; the end symbol marks the position just past the last one.
extern const unsigned char pellora_package_archive_begin[];
extern const unsigned char pellora_package_archive_end[];
extern const char pellora_package_revision[];
}

int main(int argc, char** argv) {
  using namespace pellora;
  launcher::Launcher launcher;
  launcher.arguments = platform::commandLineArguments(argc, argv);
  launcher.environment = platform::systemEnvironment();
  launcher.boothEnvironment = platform::currentEnvironment();
  const auto* begin = reinterpret_cast<const std::byte*>(pellora_package_archive_begin);
  const auto* end = reinterpret_cast<const std::byte*>(pellora_package_archive_end);
  // The length is the distance between the two symbols, and the span views the bytes inside the
  // program's image without copying them.
  launcher.image.archive = std::span<const std::byte>(begin, static_cast<std::size_t>(end - begin));
  launcher.image.revision = pellora_package_revision;
  platform::SystemDialog dialog;
  // The link callback holds launcher by reference and reads both environments when it is called,
  // so launcher must stay alive until the run ends.
  launcher::ShortcutSystem shortcuts{
      .runningLauncher = platform::ownExecutablePath,
      .createLinks =
          [&](const std::filesystem::path& launcherCopy, const std::filesystem::path& iconCopy) {
            platform::createShortcutLinks(launcherCopy, iconCopy, launcher.environment,
                                          launcher.boothEnvironment);
          },
  };
  // Adds the dialog and the system functions to the three values the flow passes. Both are locals
  // of main and outlive runAndReport().
  launcher.configureShortcuts = [&](const std::filesystem::path& dataFolder,
                                    const std::filesystem::path& revisionFolder, bool createWithoutAsking) {
    launcher::configureShortcuts(dataFolder, revisionFolder, createWithoutAsking, dialog, shortcuts);
  };
  return launcher::runAndReport(launcher, dialog, std::cerr);
}
