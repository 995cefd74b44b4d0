#include "common/state_store.hpp"

#include <stdexcept>
#include <string>

#include "common/crypto.hpp"
#include "common/ids.hpp"
#include "common/state_files.hpp"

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

void writeState(const fs::path& file, const json::Value& value) {
  files::makePrivateFolders(file.parent_path());
  fs::path temp = file;
  temp += "." + crypto::toHex(crypto::randomBytes(8)) + ".tmp";
  std::string text = json::stringify(value, 2);
  text += '\n';
  files::replaceAtomically(file, temp,
                           std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  files::syncFolder(file.parent_path());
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
  files::replaceAtomically(target, temp, bytes);
  files::syncFolder(folder);
}

}  // namespace pellora::state
