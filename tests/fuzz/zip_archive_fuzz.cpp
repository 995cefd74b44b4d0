// The ZIP reader with the launcher's checks of each entry: the directory read, every entry's name
// judged as a local path, and every entry read through to its size and CRC-32 check. A refused name
// never yields a path element that leaves the unpack folder.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "launcher/unpack.hpp"
#include "launcher/zip_archive.hpp"

namespace launcher = pellora::launcher;

namespace {

// A damaged archive may claim gigabytes; reading stops after this much of each entry, or this many
// reads.
constexpr std::size_t kReadLimit = 1024 * 1024;
constexpr int kReadsLimit = 4096;

void checkName(const launcher::ZipEntry& entry) {
  const auto elements = launcher::localPathElements(entry.name);
  if (!elements) return;
  FUZZ_REQUIRE(!elements->empty());
  for (const std::string& element : *elements) {
    FUZZ_REQUIRE(!element.empty() && element != "." && element != "..");
    FUZZ_REQUIRE(element.find_first_of("/\\:") == std::string::npos);
  }
}

void readThrough(const launcher::ZipArchive& archive, const launcher::ZipEntry& entry, std::size_t chunk) {
  std::vector<std::byte> buffer(chunk);
  std::size_t total = 0;
  try {
    const std::unique_ptr<launcher::ZipEntryReader> reader = archive.open(entry);
    for (int reads = 0; reads < kReadsLimit && total < kReadLimit; ++reads) {
      const std::size_t count = reader->read(buffer);
      if (count == 0) {
        FUZZ_REQUIRE(total == entry.uncompressedSize);
        return;
      }
      FUZZ_REQUIRE(count <= buffer.size());
      total += count;
      FUZZ_REQUIRE(total <= entry.uncompressedSize);
    }
  } catch (const launcher::ZipError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<launcher::ZipArchive> archive;
  try {
    archive.emplace(std::as_bytes(std::span(data, size)));
  } catch (const launcher::ZipError&) {
    return 0;
  }
  // The unpacker's buffer is large; small ones make the inflater stop and resume everywhere.
  static constexpr std::size_t kChunks[] = {256 * 1024, 1, 7, 4096};
  std::size_t index = 0;
  for (const launcher::ZipEntry& entry : archive->entries()) {
    checkName(entry);
    (void)launcher::isRegularFileEntry(entry);
    readThrough(*archive, entry, kChunks[index++ % 4]);
  }
  return 0;
}
