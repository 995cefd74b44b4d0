// UTF-8 to UTF-16 and system error texts for the Win32 calls.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <string_view>

namespace pellora::platform {

std::wstring toWide(std::string_view text);
std::string fromWide(std::wstring_view text);
std::string systemErrorText(DWORD code);

}  // namespace pellora::platform
#endif
