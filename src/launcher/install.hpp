// Making sure the package of the launcher's own build is unpacked into versions/<revision>: built
// in a temporary ".pellora-" folder and renamed into place in one step, so a revision folder is
// either complete or absent.
#pragma once

#include <filesystem>

#include "launcher/package_image.hpp"

namespace pellora::launcher {

// The complete revision folder (just unpacked or already there). Throws std::runtime_error (or
// std::filesystem::filesystem_error) with the failure's own text; nothing partial is left behind.
std::filesystem::path install(const std::filesystem::path& versionsFolder, const PackageImage& image);

}  // namespace pellora::launcher
