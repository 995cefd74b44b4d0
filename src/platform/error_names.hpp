// The short names of system failures ("EHOSTUNREACH") that the console shows and logs, the same on
// every system: Winsock's WSAEHOSTUNREACH is named as the POSIX code it stands for.
#pragma once

#include <string_view>

namespace pellora::platform {

// The name of an errno value; empty when it has none.
std::string_view errnoName(int value);

// The name of a code in the system's own category (errno on POSIX, Win32 and Winsock codes on
// Windows); empty when it has none.
std::string_view systemErrorName(int value);

}  // namespace pellora::platform
