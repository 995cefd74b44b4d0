#include "platform/serial_port.hpp"

#include <cctype>

#include "common/text.hpp"

namespace pellora::platform {

namespace {

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

bool naturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (text::isAsciiDigit(a[i]) && text::isAsciiDigit(b[j])) {
      std::size_t endA = i;
      while (endA < a.size() && text::isAsciiDigit(a[endA])) ++endA;
      std::size_t endB = j;
      while (endB < b.size() && text::isAsciiDigit(b[endB])) ++endB;
      std::string_view runA = a.substr(i, endA - i);
      std::string_view runB = b.substr(j, endB - j);
      // Compare by value without converting, so a run of any length works.
      while (runA.size() > 1 && runA[0] == '0') runA.remove_prefix(1);
      while (runB.size() > 1 && runB[0] == '0') runB.remove_prefix(1);
      if (runA.size() != runB.size()) return runA.size() < runB.size();
      if (runA != runB) return runA < runB;
      i = endA;
      j = endB;
      continue;
    }
    const char ca = lower(a[i]);
    const char cb = lower(b[j]);
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  if ((i < a.size()) != (j < b.size())) return j < b.size();
  // Names that differ only in case or leading zeros still need a fixed order.
  return a < b;
}

}  // namespace pellora::platform
