/*
 * Turns an entry name into checked path elements, refuses entries that are not regular files, and
 * streams the rest to disk. Both checks finish before anything is created, so a refused entry
 * leaves no trace. The target path is built from the checked elements, not from the raw name.
 */
#include "launcher/unpack.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include "platform/private_files.hpp"

namespace pellora::launcher {

namespace {

std::string upper(std::string_view text) {
  std::string result(text);
  // The lambda takes unsigned char because toupper is undefined for negative values, which bytes
  // above 127 can be as plain char.
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return result;
}

// Windows treats these names as devices in every folder and with any extension ("nul.txt").
bool isReservedDeviceName(std::string_view element) {
  // Cuts at the first dot, then drops trailing spaces: "nul .tar.gz" becomes "nul " and then
  // "nul", which matches NUL.
  std::string_view base = element.substr(0, element.find('.'));
  while (!base.empty() && base.back() == ' ') {
    base.remove_suffix(1);
  }
  std::string name = upper(base);
  static constexpr std::array<std::string_view, 6> fixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(fixed.begin(), fixed.end(), name) != fixed.end()) {
    return true;
  }
  // COM1 to COM9 and LPT1 to LPT9 match; COM0 and COM10 do not.
  return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' &&
         name[3] <= '9';
}

bool hasForbiddenCharacter(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    // Without the cast, UTF-8 bytes above 127 could be negative and pass for control characters.
    return static_cast<unsigned char>(c) < 32 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' ||
           c == '*';
  });
}

// Octal Unix mode values, compared after the upper 16 bits of the external attributes are shifted
// down; the folder flag below is tested in the low bits.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixRegular = 0100000;
constexpr std::uint32_t kDosFolder = 0x10;

// Every file is written owner-only; the one thing taken from the archive's mode bits is the owner's
// execute bit of an entry made on Unix or macOS, without which POSIX systems would not run the
// package's runtime.
bool isProgramEntry(const ZipEntry& entry) {
  return (entry.madeOn() == 3 || entry.madeOn() == 19) && ((entry.externalAttributes >> 16) & 0100) != 0;
}

}  // namespace

std::optional<std::vector<std::string>> localPathElements(std::string_view name) {
  std::string local(name);
  std::replace(local.begin(), local.end(), '/', '\\');
  if (local.empty() || local.front() == '\\' || local.find(':') != std::string::npos ||
      hasForbiddenCharacter(local)) {
    return std::nullopt;
  }
  std::vector<std::string> elements;
  std::size_t at = 0;
  // Resolves the name step by step: "a/./b/../c" gives a, then a and b, then a again, then a and
  // c. With a trailing separator the last round sees an empty element and skips it.
  while (at <= local.size()) {
    std::size_t end = std::min(local.find('\\', at), local.size());
    std::string element = local.substr(at, end - at);
    at = end + 1;
    if (element.empty() || element == ".") {
      continue;
    }
    // Tested before ".." can remove an element, so "NUL/../x" is refused too.
    if (isReservedDeviceName(element)) {
      return std::nullopt;
    }
    if (element == "..") {
      if (elements.empty()) {
        return std::nullopt;
      }
      elements.pop_back();
      continue;
    }
    elements.push_back(std::move(element));
  }
  if (elements.empty()) {
    return std::nullopt;
  }
  return elements;
}

bool isRegularFileEntry(const ZipEntry& entry) {
  if (entry.name.ends_with('/')) {
    return false;
  }
  switch (entry.madeOn()) {
    case 0:   // MS-DOS
    case 10:  // Windows NTFS
    case 14:  // VFAT
      return (entry.externalAttributes & kDosFolder) == 0;
    case 3:     // Unix
    case 19: {  // macOS
      std::uint32_t type = (entry.externalAttributes >> 16) & kUnixTypeMask;
      // Type 0 means the archive recorded permissions without a file type, which is accepted as a
      // regular file.
      return type == 0 || type == kUnixRegular;
    }
    default:
      return true;
  }
}

void unpack(const std::filesystem::path& folder, const ZipArchive& archive, const ZipEntry& entry) {
  auto elements = localPathElements(entry.name);
  if (!elements || !isRegularFileEntry(entry)) {
    throw std::runtime_error("invalid file in booth package: " + entry.name);
  }
  std::filesystem::path target = folder;
  for (const auto& element : *elements) {
    target /= std::filesystem::path(element);
  }
  platform::createPrivateFolders(target.parent_path());
  // Opened before the file is created, so an unsupported or unreachable entry leaves no empty file
  // behind.
  std::unique_ptr<ZipEntryReader> reader = archive.open(entry);
  // Exclusive creation makes a second entry with the same resolved path fail instead of
  // overwriting the first.
  platform::OutputFile file = platform::OutputFile::createExclusive(target, isProgramEntry(entry));
  std::string copyError;
  // The failure is held back so that close() still runs and both texts can be reported. A checksum
  // error arrives here only at the entry's end, after earlier blocks have been written.
  try {
    std::vector<std::byte> buffer(256 * 1024);
    while (std::size_t count = reader->read(buffer)) {
      file.write(std::span(buffer).first(count));
    }
  } catch (const std::exception& failure) {
    copyError = failure.what();
  }
  std::string closeError = file.close();
  if (!copyError.empty() || !closeError.empty()) {
    std::string text = copyError;
    if (!closeError.empty()) {
      text += (text.empty() ? "" : "\n") + closeError;
    }
    throw std::runtime_error(text);
  }
}

}  // namespace pellora::launcher
