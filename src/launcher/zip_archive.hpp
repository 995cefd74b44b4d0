// A ZIP reader over bytes in memory: the launcher reads the package straight out of its own image,
// never through a temporary file. Entries stream out through the inflater; each one's size and
// CRC-32 are checked when its end is reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellora::launcher {

class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ZipEntry {
  std::string name;  // as stored, with forward slashes
  std::uint16_t versionMadeBy = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint32_t externalAttributes = 0;
  std::uint32_t localHeaderOffset = 0;

  // The system the entry was made on (upper byte of "version made by"): 0 MS-DOS, 3 Unix, ...
  std::uint8_t madeOn() const { return static_cast<std::uint8_t>(versionMadeBy >> 8); }
};

class ZipEntryReader {
 public:
  virtual ~ZipEntryReader() = default;
  // Fills up to buffer.size() bytes; 0 once the entry is complete. Throws ZipError on damage,
  // a CRC-32 or size mismatch included, when the end is reached.
  virtual std::size_t read(std::span<std::byte> buffer) = 0;
};

class ZipArchive {
 public:
  // Reads the central directory; throws ZipError when the bytes are not a ZIP archive this reader
  // handles (ZIP64, multi-disk and encrypted archives are not). The bytes must outlive the archive.
  explicit ZipArchive(std::span<const std::byte> bytes);

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // Throws ZipError when the entry's data cannot be reached or its method is unsupported.
  std::unique_ptr<ZipEntryReader> open(const ZipEntry& entry) const;

 private:
  std::span<const std::byte> bytes_;
  std::vector<ZipEntry> entries_;
};

}  // namespace pellora::launcher
