/*
 * Writes one desktop entry text under two names, the desktop folder and the applications folder.
 * Everything that can refuse the request runs first: building the text, finding both folders and
 * comparing the entries already there. Only then is each link written to a temporary sibling,
 * closed, given its permissions and committed.
 */
#include <stdexcept>

#include "common/state_files.hpp"
#include "common/utf8_path.hpp"
#include "platform/own_executable.hpp"
#include "platform/private_files.hpp"
#include "platform/shortcut_links.hpp"

namespace pellora::platform {

namespace {

std::string readEntry(const std::filesystem::path& file) {
  std::string text;
  state::files::readWholeFile(file, 1 << 20, text);
  return text;
}

}  // namespace

void createShortcutLinks(const std::filesystem::path& program, const std::filesystem::path& icon,
                         const EnvironmentLookup& lookup, const std::vector<std::string>& /*environment*/) {
  std::string entry = desktopEntryText(program, icon);
  std::filesystem::path desktop = desktopFolder(lookup);
  std::error_code ec;
  // The desktop folder must already exist, while the applications folder is created below when it
  // is missing.
  if (desktop.empty() || !std::filesystem::is_directory(desktop, ec)) {
    throw std::runtime_error("could not find the DesktopDirectory folder.");
  }
  std::filesystem::path applications = applicationsFolder(lookup);
  if (applications.empty()) {
    throw std::runtime_error("could not find the Programs folder.");
  }
  std::filesystem::create_directories(applications);

  // Both are checked before either is written, so a conflict changes nothing.
  std::vector<std::filesystem::path> links = {desktop / kDesktopEntryName, applications / kDesktopEntryName};
  for (const auto& link : links) {
    // symlink_status looks at the link itself, so a dangling symlink of this name still counts as
    // an existing entry and is compared.
    if (std::filesystem::exists(std::filesystem::symlink_status(link, ec)) &&
        !sameFileName(utf8Path(desktopEntryProgram(readEntry(link))), program)) {
      throw std::runtime_error("A different shortcut already uses " + utf8Text(link) + ".");
    }
  }
  for (const auto& link : links) {
    TemporarySibling temp(link, ".shortcut-");
    OutputFile file = OutputFile::createOrTruncate(temp.path());
    file.write(std::as_bytes(std::span(entry)));
    // close reports a failure as text instead of throwing, so it is checked before the commit and
    // an incompletely written entry is not put in place.
    if (std::string closeError = file.close(); !closeError.empty()) {
      throw std::runtime_error(closeError);
    }
    // Desktops start only entries their owner may run.
    std::filesystem::permissions(
        temp.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                         std::filesystem::perms::others_exec);
    temp.commit();
  }
}

}  // namespace pellora::platform
