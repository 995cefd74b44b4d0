/*
 * Finds the end record from the back of the bytes, walks the central directory into a list of
 * entries, and opens single entries as readers. Two readers, one for stored and one for deflated
 * data, share a base that checks size and CRC-32 against the directory. Each offset and length
 * from the archive is checked against the bytes before it is followed. Readers only view the
 * archive's bytes, so these must outlive the readers as well.
 */
#include "launcher/zip_archive.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace pellora::launcher {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;

// ZIP numbers are little-endian: bytes 50 4b give 0x4b50. Neither this nor read32 checks the
// range, so callers must first make sure the field lies inside the bytes.
std::uint16_t read16(std::span<const std::byte> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[at]) |
                                    (std::to_integer<unsigned>(bytes[at + 1]) << 8));
}

std::uint32_t read32(std::span<const std::byte> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(read16(bytes, at)) |
         (static_cast<std::uint32_t>(read16(bytes, at + 2)) << 16);
}

[[noreturn]] void invalid() {
  throw ZipError("zip: not a valid zip file");
}

// Base of both readers: each passes its output through account(), which keeps the running size and
// CRC across calls.
class Checked : public ZipEntryReader {
 public:
  explicit Checked(const ZipEntry& entry)
      : expectedCrc_(entry.crc32), expectedSize_(entry.uncompressedSize) {}

 protected:
  // Counts and checksums what was produced; at the end compares both with the directory's values.
  std::size_t account(std::span<std::byte> produced, bool atEnd) {
    total_ += produced.size();
    // Checked on every block, so an entry that inflates past its declared size stops at the first
    // block over it, not at the end.
    if (total_ > expectedSize_) {
      throw ZipError("zip: checksum error");
    }
    crc_ = ::crc32(crc_, reinterpret_cast<const Bytef*>(produced.data()), static_cast<uInt>(produced.size()));
    if (atEnd && (total_ != expectedSize_ || crc_ != expectedCrc_)) {
      throw ZipError("zip: checksum error");
    }
    return produced.size();
  }

 private:
  std::uint32_t expectedCrc_;
  std::uint64_t expectedSize_;
  std::uint64_t total_ = 0;
  // With a null buffer zlib returns the CRC's starting value.
  uLong crc_ = ::crc32(0, nullptr, 0);
};

// Copies uncompressed data, shrinking its view by what each call hands out.
class StoredReader : public Checked {
 public:
  StoredReader(const ZipEntry& entry, std::span<const std::byte> data) : Checked(entry), data_(data) {}

  std::size_t read(std::span<std::byte> buffer) override {
    if (done_) {
      return 0;
    }
    std::size_t count = std::min(buffer.size(), data_.size());
    std::memcpy(buffer.data(), data_.data(), count);
    data_ = data_.subspan(count);
    // The end shows only on a call that copies nothing. A 300 KiB entry read with a 256 KiB buffer
    // gives 256 KiB, 44 KiB, then 0, and that last call makes the final comparison.
    if (count == 0) {
      done_ = true;
    }
    return account(buffer.first(count), done_);
  }

 private:
  std::span<const std::byte> data_;
  bool done_ = false;
};

// Inflates straight from the archive's bytes into the caller's buffer. The zlib stream keeps its
// position between calls, so one reader serves one pass.
class InflatingReader : public Checked {
 public:
  InflatingReader(const ZipEntry& entry, std::span<const std::byte> data) : Checked(entry) {
    // zlib's input pointer is not const by default, but inflate only reads through it.
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(data.data()));
    stream_.avail_in = static_cast<uInt>(data.size());
    // Raw deflate: ZIP entries carry no zlib header.
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) {
      throw ZipError("zip: cannot start the inflater");
    }
  }
  ~InflatingReader() override { inflateEnd(&stream_); }

  std::size_t read(std::span<std::byte> buffer) override {
    if (done_ || buffer.empty()) {
      return 0;
    }
    // Repeats while inflate makes progress without output, because returning 0 would tell the
    // caller that the entry is complete.
    for (;;) {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream_.avail_out = static_cast<uInt>(buffer.size());
      int result = inflate(&stream_, Z_NO_FLUSH);
      std::size_t produced = buffer.size() - stream_.avail_out;
      if (result == Z_STREAM_END) {
        done_ = true;
        return account(buffer.first(produced), true);
      }
      // Z_BUF_ERROR only means no progress was possible this time; if the input has run out, the
      // check below reports it.
      if (result != Z_OK && result != Z_BUF_ERROR) {
        throw ZipError("zip: damaged entry data");
      }
      if (produced > 0) {
        return account(buffer.first(produced), false);
      }
      // No output and no input left before the stream's end means that the compressed data was cut
      // short.
      if (stream_.avail_in == 0) {
        throw ZipError("unexpected EOF");
      }
    }
  }

 private:
  z_stream stream_{};
  bool done_ = false;
};

}  // namespace

ZipArchive::ZipArchive(std::span<const std::byte> bytes) : bytes_(bytes) {
  if (bytes.size() < kEndSize) {
    invalid();
  }
  // The end record sits at the very end unless a comment follows it (at most 65535 bytes).
  std::size_t lowest = bytes.size() - kEndSize > 65535 ? bytes.size() - kEndSize - 65535 : 0;
  std::size_t end = bytes.size() - kEndSize;
  for (;; --end) {
    // The signature could also occur inside a comment, so the comment length must reach exactly to
    // the end. In 100 bytes with a 10-byte comment the record is at 68, as 68 + 22 + 10 = 100.
    if (read32(bytes, end) == kEndSignature && end + kEndSize + read16(bytes, end + 20) == bytes.size()) {
      break;
    }
    if (end == lowest) {
      invalid();
    }
  }
  std::uint16_t disk = read16(bytes, end + 4);
  std::uint16_t directoryDisk = read16(bytes, end + 6);
  std::uint16_t count = read16(bytes, end + 10);
  std::uint32_t directorySize = read32(bytes, end + 12);
  std::uint32_t directoryOffset = read32(bytes, end + 16);
  // These all-ones values are ZIP64's markers for a number kept elsewhere, so they must not be
  // used as real counts or offsets.
  if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
    throw ZipError("zip: ZIP64 archives are not supported");
  }
  if (disk != 0 || directoryDisk != 0 || read16(bytes, end + 8) != count) {
    throw ZipError("zip: multi-disk archives are not supported");
  }
  // Added in 64 bits so that two large 32-bit values cannot wrap around and pass. Offsets count
  // from the first byte of the span, which must therefore be the archive's first byte.
  if (std::uint64_t(directoryOffset) + directorySize > end) {
    invalid();
  }
  std::size_t at = directoryOffset;
  std::size_t directoryEnd = std::size_t(directoryOffset) + directorySize;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (at + kCentralSize > directoryEnd || read32(bytes, at) != kCentralSignature) {
      invalid();
    }
    ZipEntry entry;
    entry.versionMadeBy = read16(bytes, at + 4);
    entry.flags = read16(bytes, at + 8);
    entry.method = read16(bytes, at + 10);
    entry.crc32 = read32(bytes, at + 16);
    entry.compressedSize = read32(bytes, at + 20);
    entry.uncompressedSize = read32(bytes, at + 24);
    std::size_t nameLength = read16(bytes, at + 28);
    std::size_t extraLength = read16(bytes, at + 30);
    std::size_t commentLength = read16(bytes, at + 32);
    entry.externalAttributes = read32(bytes, at + 38);
    entry.localHeaderOffset = read32(bytes, at + 42);
    // Name, extra field and comment follow the fixed 46 bytes. Their sum is checked before the
    // name is read, and it also gives the next record's position.
    std::size_t next = at + kCentralSize + nameLength + extraLength + commentLength;
    if (next > directoryEnd) {
      invalid();
    }
    entry.name.assign(reinterpret_cast<const char*>(bytes.data() + at + kCentralSize), nameLength);
    if (entry.compressedSize == 0xFFFFFFFF || entry.uncompressedSize == 0xFFFFFFFF ||
        entry.localHeaderOffset == 0xFFFFFFFF) {
      throw ZipError("zip: ZIP64 archives are not supported");
    }
    entries_.push_back(std::move(entry));
    at = next;
  }
}

std::unique_ptr<ZipEntryReader> ZipArchive::open(const ZipEntry& entry) const {
  if (entry.flags & 0x1) {
    throw ZipError("zip: encrypted entries are not supported");
  }
  std::size_t at = entry.localHeaderOffset;
  if (at + kLocalSize > bytes_.size() || read32(bytes_, at) != kLocalSignature) {
    invalid();
  }
  // The name and extra lengths come from the local header, since its extra field may differ from
  // the directory's. Sizes and CRC come from the directory, because a local header may leave them
  // zero.
  std::size_t dataStart = at + kLocalSize + read16(bytes_, at + 26) + read16(bytes_, at + 28);
  if (dataStart + entry.compressedSize > bytes_.size()) {
    invalid();
  }
  auto data = bytes_.subspan(dataStart, entry.compressedSize);
  switch (entry.method) {
    case 0:
      // Stored data is not transformed, so differing sizes mean a damaged directory.
      if (entry.compressedSize != entry.uncompressedSize) {
        invalid();
      }
      return std::make_unique<StoredReader>(entry, data);
    case 8:
      return std::make_unique<InflatingReader>(entry, data);
    default:
      throw ZipError("zip: unsupported compression algorithm");
  }
}

}  // namespace pellora::launcher
