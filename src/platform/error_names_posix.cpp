/*
 * Takes names from glibc's own table; with other C libraries each lookup gives an empty view.
 */
#include <string.h>

#include "platform/error_names.hpp"

namespace pellora::platform {

std::string_view errnoName(int value) {
#if defined(__GLIBC__)
  if (const char* name = ::strerrorname_np(value)) return name;
#endif
  (void)value;
  return {};
}

std::string_view systemErrorName(int value) {
  return errnoName(value);
}

}  // namespace pellora::platform
