/*
 * Converts text between UTF-8 and UTF-16 in two passes, one call to measure the result and a
 * second to fill a string of exactly that size.
 */
#ifdef _WIN32
#include "platform/wide_text.hpp"

#include <system_error>

namespace pellora::platform {

std::wstring toWide(std::string_view text) {
  // The conversion call treats a zero-length input as an error, so empty text is answered without
  // it.
  if (text.empty()) {
    return {};
  }
  // The explicit length means the view needs no terminator, and none is counted in the result.
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string fromWide(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

std::string systemErrorText(DWORD code) {
  return std::system_category().message(static_cast<int>(code));
}

}  // namespace pellora::platform
#endif
