// Small ZIP archives built in memory for the tests, including the damaged and hostile kinds that a
// normal packer refuses to make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellora::testing {

struct ZipItem {
  std::string name;
  std::string data;
  std::uint16_t madeOn = 3;                           // Unix
  std::uint32_t externalAttributes = 0100644u << 16;  // a regular file
  bool deflate = true;
  std::optional<std::uint32_t> crcOverride;  // a wrong CRC-32 in both headers
};

ZipItem unixItem(std::string name, std::string data, std::uint32_t mode = 0100644);

std::vector<std::byte> buildZip(const std::vector<ZipItem>& items);

}  // namespace pellora::testing
