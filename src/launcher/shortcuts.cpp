/*
 * Works out from the remembered answer and the caller's flag whether to ask, refreshes the
 * launcher copy, and makes the icon and links only when shortcuts are wanted. "installed" is
 * recorded last, so a failed copy or link leaves the earlier answer in place. Failures leave as
 * exceptions.
 */
#include "launcher/shortcuts.hpp"

#include <stdexcept>

#include "common/state_files.hpp"
#include "common/utf8_path.hpp"
#include "platform/own_executable.hpp"
#include "platform/package_layout.hpp"
#include "platform/private_files.hpp"

namespace pellora::launcher {

namespace {

constexpr std::string_view kSkip = "skip";
constexpr std::string_view kInstalled = "installed";
constexpr std::size_t kChoiceFileLimit = 1 << 20;  // a few bytes in practice

// The choice file's whole content; nothing when it does not exist.
std::optional<std::string> readChoice(const std::filesystem::path& file) {
  std::string content;
  if (!state::files::readWholeFile(file, kChoiceFileLimit, content)) return std::nullopt;
  return content;
}

void writeChoice(const std::filesystem::path& file, std::string_view choice) {
  platform::OutputFile out = platform::OutputFile::createOrTruncate(file);
  out.write(std::as_bytes(std::span(choice)));
  // close() hands back its failure as text, so it is turned into an exception here; otherwise a
  // lost answer would go unnoticed.
  if (std::string error = out.close(); !error.empty()) {
    throw std::runtime_error(error);
  }
}

}  // namespace

void replaceShortcutFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  // The destination changes only at commit(), after the whole copy has succeeded, so a failed copy
  // leaves the previous file usable.
  platform::TemporarySibling temp(destination, ".shortcut-");
  if (std::string error = platform::copyFileOver(source, temp.path()); !error.empty()) {
    throw std::runtime_error("could not copy " + utf8Text(destination.filename()) + ": " + error);
  }
  temp.commit();
}

void configureShortcuts(const std::filesystem::path& dataFolder, const std::filesystem::path& revisionFolder,
                        bool createWithoutAsking, platform::Dialog& dialog, const ShortcutSystem& system) {
  const std::filesystem::path choiceFile = dataFolder / kShortcutsChoiceFile;
  std::optional<std::string> choice = readChoice(choiceFile);
  bool create = createWithoutAsking;
  // An empty file counts as no answer, since a write that stops right after truncation can leave
  // one.
  if (!create && (!choice || choice->empty())) {
    platform::DialogResult result = dialog.show(kShortcutQuestion, platform::kDialogQuestion);
    if (!result.error.empty()) {
      throw std::runtime_error(result.error);
    }
    // Any answer but yes is stored as "skip", so later ordinary starts do not ask again; a dialog
    // error above stores nothing.
    if (result.answer != platform::kAnswerYes) {
      writeChoice(choiceFile, kSkip);
      return;
    }
    create = true;
  }
  const bool installed = choice == kInstalled;
  if (!create && !installed) {
    return;  // "skip", or anything else: a decision to do nothing
  }

  const std::filesystem::path launcherCopy = dataFolder / kLauncherCopyName;
  const std::filesystem::path running = system.runningLauncher();
  // When the kept copy is itself what is running, source and destination are one file and there is
  // nothing to refresh.
  if (!platform::sameFileName(running, launcherCopy)) {
    replaceShortcutFile(running, launcherCopy);
  }
  if (!create) {
    return;  // the shortcuts exist; only the launcher behind them is refreshed
  }

  const std::filesystem::path iconCopy = dataFolder / kIconCopyName;
  replaceShortcutFile(revisionFolder / "public" / "favicon.ico", iconCopy);
  system.createLinks(launcherCopy, iconCopy);
  writeChoice(choiceFile, kInstalled);
}

}  // namespace pellora::launcher
