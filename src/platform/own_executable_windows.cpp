/*
 * Asks Windows for the running program's path, and compares paths by their text alone.
 */
#include <windows.h>

#include <system_error>

#include "platform/own_executable.hpp"

namespace pellora::platform {

std::filesystem::path ownExecutablePath() {
  // GetModuleFileNameW does not report the size it needs: a truncated path returns the full buffer
  // size, so only a shorter result is complete. The buffer starts at 260 characters and doubles to
  // 520, 1040 and so on.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      throw std::filesystem::filesystem_error(
          "cannot find the running program",
          std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);  // truncated: a long path
  }
}

bool sameFileName(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Normalizing also turns slashes into backslashes, so C:/Booth/a.exe equals c:\booth\A.EXE.
  const std::wstring left = a.lexically_normal().native();
  const std::wstring right = b.lexically_normal().native();
  return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                              static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace pellora::platform
