// The path of the program file this process runs.
#pragma once

#include <filesystem>

namespace pellora::platform {

// Throws std::filesystem::filesystem_error when the system cannot tell.
std::filesystem::path ownExecutablePath();

// Whether two paths name the same file the way the system spells names: without regard to letter case
// on Windows, byte for byte elsewhere. Neither file needs to exist.
bool sameFileName(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace pellora::platform
