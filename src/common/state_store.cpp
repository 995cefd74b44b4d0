#include "common/state_store.hpp"

#include <stdexcept>
#include <string>

#include "common/crypto.hpp"
#include "common/ids.hpp"
#include "common/state_files.hpp"
#include "common/utf8_path.hpp"

namespace pellora::state {
namespace {

namespace fs = std::filesystem;

// The show record may reach about 4 MiB compact; indented it grows several times.
constexpr std::size_t kMaxStateBytes = 64 * 1024 * 1024;

bool isMediaId(std::string_view id) {
  if (id.size() != 64) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

json::Value readState(const fs::path& file, const json::Value& fallback) {
  std::string text;
  if (!files::readWholeFile(file, kMaxStateBytes, text)) return fallback;
  // A parse failure keeps its own message: that is the sentence start-up stops with.
  return json::parse(text, json::ParseLimits{.maxBytes = kMaxStateBytes});
}

PreparedState::PreparedState(const fs::path& file, const json::Value& value) : file_(file), temp_(file) {
  files::makePrivateFolders(file.parent_path());
  temp_ += "." + crypto::toHex(crypto::randomBytes(8)) + ".tmp";
  std::string text = json::stringify(value, 2);
  text += '\n';
  files::writeTemporary(file_, temp_,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

PreparedState::~PreparedState() {
  if (!committed_) files::removeQuietly(temp_);
}

void PreparedState::commit() {
  committed_ = true;
  files::renameOver(file_, temp_);
  files::syncFolder(file_.parent_path());
}

void writeState(const fs::path& file, const json::Value& value) {
  PreparedState(file, value).commit();
}

bool isStateTemporaryName(std::string_view name) {
  constexpr std::string_view suffix = ".tmp";
  constexpr std::size_t hexDigits = 16;
  // The shortest is a one-character name, the dot, the digits and the suffix.
  if (name.size() < 1 + 1 + hexDigits + suffix.size() || !name.ends_with(suffix)) return false;
  std::string_view digits = name.substr(name.size() - suffix.size() - hexDigits, hexDigits);
  return name[name.size() - suffix.size() - hexDigits - 1] == '.' &&
         digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void removeStrayTemporaries(const fs::path& stateDir) {
  std::error_code ec;
  for (fs::directory_iterator entry(stateDir, ec), end; !ec && entry != end; entry.increment(ec)) {
    std::error_code ignored;
    // A temporary file is a plain file; a folder or a link of that name was made by someone else.
    if (!entry->is_regular_file(ignored) || entry->is_symlink(ignored)) continue;
    if (isStateTemporaryName(utf8Text(entry->path().filename()))) files::removeQuietly(entry->path());
  }
}

void storeMedia(const fs::path& stateDir, std::string_view mediaId, std::span<const std::uint8_t> bytes) {
  // The identifier becomes a file name; only a SHA-256 in lower-case hex is safe to join to the folder.
  if (!isMediaId(mediaId)) {
    throw std::invalid_argument("A media identifier must be 64 lower-case hexadecimal digits.");
  }
  fs::path folder = stateDir / "timeline-music";
  files::makePrivateFolders(folder);
  fs::path target = folder / std::string(mediaId);
  // Two stores of one identifier carry the same bytes, so whichever rename lands last is correct.
  fs::path temp = target;
  temp += "." + ids::newUuid();
  files::writeTemporary(target, temp, bytes);
  files::renameOver(target, temp);
  files::syncFolder(folder);
}

}  // namespace pellora::state
