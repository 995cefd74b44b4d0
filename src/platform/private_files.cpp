/*
 * Builds unique names, temporary siblings and folder chains on top of createPrivateFolder,
 * OutputFile and renameReplacing. Uniqueness comes from trying: a random name is created
 * exclusively, and only a name already taken leads to another try, while other failures reach the
 * caller at once. A TemporarySibling is created, filled through path() and then committed;
 * otherwise its destructor removes the file.
 */
#include "platform/private_files.hpp"

#include <random>
#include <system_error>

namespace pellora::platform {

namespace {

// Each thread seeds its own generator once, so no lock is needed. The digits run from the lowest
// four bits up: a number ending in hex 2f gives a suffix starting with f2.
std::string randomSuffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  constexpr char digits[] = "0123456789abcdef";
  std::string suffix;
  std::uint64_t bits = generator();
  for (int i = 0; i < 16; ++i) {
    suffix += digits[bits & 15];
    bits >>= 4;
  }
  return suffix;
}

}  // namespace

std::filesystem::path createUniqueFolder(const std::filesystem::path& parent, std::string_view prefix) {
  // 64 random bits make a collision with another process practically impossible; the retries only
  // guard against a poor random source.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path folder = parent / (std::string(prefix) + randomSuffix());
    if (createPrivateFolder(folder)) {
      return folder;
    }
  }
  throw std::filesystem::filesystem_error("cannot create a unique folder", parent,
                                          std::make_error_code(std::errc::file_exists));
}

std::filesystem::path createUniqueFile(const std::filesystem::path& parent, std::string_view prefix) {
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path file = parent / (std::string(prefix) + randomSuffix());
    try {
      OutputFile::createExclusive(file).close();
      return file;
    } catch (const std::filesystem::filesystem_error& error) {
      // Attempts count from 0, so the hundredth taken name in a row rethrows the error and ends
      // the loop.
      if (attempt == 99 || error.code() != std::errc::file_exists) {
        throw;
      }
    }
  }
}

// Using the destination's own folder keeps the later rename within one directory.
TemporarySibling::TemporarySibling(const std::filesystem::path& destination, std::string_view prefix)
    : destination_(destination), path_(createUniqueFile(destination.parent_path(), prefix)) {}

TemporarySibling::~TemporarySibling() {
  if (!committed_) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
}

void TemporarySibling::commit() {
  // The flag is set only after the rename returns; if that throws, the destructor still removes
  // the temporary file.
  renameReplacing(path_, destination_);
  committed_ = true;
}

void createPrivateFolders(const std::filesystem::path& folder) {
  std::filesystem::path absolute = std::filesystem::absolute(folder).lexically_normal();
  std::filesystem::path partial;
  for (const auto& element : absolute) {
    partial /= element;
    // A trailing slash yields an empty last element: /a/b/ walks through /, a, b and an empty one.
    // The root is skipped because it cannot be created.
    if (element.empty() || partial == partial.root_path()) {
      continue;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(partial, ec)) {
      continue;
    }
    // False can mean that another process made the folder since the check above, which is
    // accepted; only something other than a directory is an error.
    if (!createPrivateFolder(partial) && !std::filesystem::is_directory(partial)) {
      throw std::filesystem::filesystem_error("cannot create directory", partial,
                                              std::make_error_code(std::errc::not_a_directory));
    }
  }
}

}  // namespace pellora::platform
