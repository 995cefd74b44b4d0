/*
 * Gives tests folders of their own and small helpers to write, read and list the files in them.
 * TempFolder ties a folder's life to an object, while newTempFolder leaves removal to its caller.
 */
#include "support/temp_folder.hpp"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace pellora::testing {

// create_directory reports whether it made the folder, so a name that exists already is never shared.
std::filesystem::path newTempFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = std::filesystem::temp_directory_path() /
                                      ("pellora-test-" + std::to_string(random()) + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) return candidate;
  }
  throw std::runtime_error("could not create a temporary folder");
}

TempFolder::TempFolder() : path_(newTempFolder()) {}

TempFolder::~TempFolder() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  // A missing file and an empty one both give an empty string.
  text << in.rdbuf();
  return text.str();
}

void writeText(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

void writeScript(const std::filesystem::path& file, std::string_view text) {
  writeText(file, text);
  // This replaces the whole mode, leaving read, write and execute for the owner alone.
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list. Directory order is unspecified, hence the
  // sort below.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pellora::testing
