// Writing one archive entry into the temporary unpack folder, after the checks that keep a damaged or
// hostile archive from writing anywhere else or creating anything but plain files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/zip_archive.hpp"

namespace pellora::launcher {

// The entry name's path elements when it is a local relative path (by Windows rules, so that a
// package behaves the same everywhere): not empty, no leading separator, no colon, no reserved device
// name (CON, NUL, COM1, ...) as an element, nothing that leaves the folder through "..". Nothing
// otherwise.
std::optional<std::vector<std::string>> localPathElements(std::string_view name);

// A regular file: not a folder entry, and for an entry made on Unix or macOS no other file type
// (link, pipe, socket, device) in its mode bits.
bool isRegularFileEntry(const ZipEntry& entry);

// Writes the entry below `folder`, creating its parent folders (0700) and the file exclusively
// (0600). Throws std::runtime_error: "invalid file in booth package: <name>" for a refused entry,
// else the file system's or the reader's text (a copy failure and a close failure one per line).
void unpack(const std::filesystem::path& folder, const ZipArchive& archive, const ZipEntry& entry);

}  // namespace pellora::launcher
