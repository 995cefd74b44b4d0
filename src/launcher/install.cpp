#include "launcher/install.hpp"

#include "launcher/unpack.hpp"
#include "launcher/zip_archive.hpp"
#include "platform/package_layout.hpp"
#include "platform/private_files.hpp"

namespace pellora::launcher {

namespace {

// "Exists" that tells "no" from "could not look".
bool buildRecordExists(const std::filesystem::path& revisionFolder) {
  std::error_code ec;
  auto status = std::filesystem::symlink_status(revisionFolder / platform::kBuildRecordName, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    throw std::filesystem::filesystem_error("cannot look up the build record",
                                            revisionFolder / platform::kBuildRecordName, ec);
  }
  return !ec && std::filesystem::exists(status);
}

// Removes the temporary folder on every way out; after the rename it no longer exists.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::filesystem::path install(const std::filesystem::path& versionsFolder, const PackageImage& image) {
  std::filesystem::path revisionFolder = versionsFolder / image.revision;
  if (buildRecordExists(revisionFolder)) {
    return revisionFolder;
  }
  platform::createPrivateFolders(versionsFolder);
  TemporaryFolder temporary(platform::createUniqueFolder(versionsFolder, ".pellora-"));
  ZipArchive archive(image.archive);
  for (const auto& entry : archive.entries()) {
    unpack(temporary.path(), archive, entry);
  }
  try {
    platform::renameWithoutReplacing(temporary.path(), revisionFolder);
  } catch (const std::exception&) {
    // Another launcher may have finished the same revision first; its folder is as good as ours.
    if (buildRecordExists(revisionFolder)) {
      return revisionFolder;
    }
    throw;
  }
  return revisionFolder;
}

}  // namespace pellora::launcher
