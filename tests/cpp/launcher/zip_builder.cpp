/*
 * Builds ZIP archives in memory as plain byte strings. buildZip makes one pass over the items and
 * fills two strings at once: the output gets each local header with its name and data, while the
 * central directory grows beside it. The directory is appended after the last item, followed by
 * the end record that says where it starts. Both headers of an item take CRC, sizes and method
 * from the same variables, so they agree even when the CRC is overridden.
 */
#include "launcher/zip_builder.hpp"

#include <zlib.h>

#include <stdexcept>

namespace pellora::testing {

namespace {

// Writes the low byte first, as ZIP requires, and drops bits above the lowest 16. put32 builds on
// it, so 0x04034b50 comes out as 50 4B 03 04.
void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

std::string rawDeflate(const std::string& data) {
  z_stream stream{};
  // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
  // the form a ZIP entry holds.
  if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound gives the worst-case size, so a single Z_FINISH call has room for the whole
  // stream; the string is then cut to total_out.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

ZipItem unixItem(std::string name, std::string data, std::uint32_t mode) {
  ZipItem item;
  item.name = std::move(name);
  item.data = std::move(data);
  // The Unix mode sits in the upper 16 bits: 0100644 is 0x81A4 and becomes 0x81A40000.
  item.externalAttributes = mode << 16;
  return item;
}

std::vector<std::byte> buildZip(const std::vector<ZipItem>& items) {
  std::string out;
  std::string directory;
  for (const auto& item : items) {
    // The checksum covers the uncompressed data, whichever method stores it.
    std::uint32_t crc = item.crcOverride.value_or(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size()))));
    std::string stored = item.deflate ? rawDeflate(item.data) : item.data;
    std::uint16_t method = item.deflate ? 8 : 0;
    // Taken before the local header is written, because the directory entry must point at that
    // header's first byte.
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(stored.size()));
    put32(out, static_cast<std::uint32_t>(item.data.size()));
    put16(out, static_cast<std::uint32_t>(item.name.size()));
    put16(out, 0);
    out += item.name;
    out += stored;

    put32(directory, 0x02014b50);
    // The upper byte names the system that made the entry: the default 3 gives 0x0314.
    put16(directory, (std::uint32_t(item.madeOn) << 8) | 20);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, method);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(stored.size()));
    put32(directory, static_cast<std::uint32_t>(item.data.size()));
    put16(directory, static_cast<std::uint32_t>(item.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, item.externalAttributes);
    put32(directory, offset);
    directory += item.name;
  }
  // Must be read before the directory is appended, or it would point past it.
  std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(items.size()));
  put16(out, static_cast<std::uint32_t>(items.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
  std::vector<std::byte> bytes(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    bytes[i] = static_cast<std::byte>(out[i]);
  }
  return bytes;
}

}  // namespace pellora::testing
