// Paths to and from UTF-8 text. On Windows std::filesystem::path(std::string) reads the bytes in
// the system's code page and string() writes that code page back, so a name such as "Fête" would not
// survive a trip through JSON or HTTP; these go through char8_t, which every system reads as UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pellora {

inline std::filesystem::path utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Text(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace pellora
