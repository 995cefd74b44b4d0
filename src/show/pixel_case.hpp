// Case mapping that agrees with the browser, for names compared without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace pellora::show {

// String.prototype.toLowerCase of UTF-8 (WTF-8) text: full Unicode mapping, including the dotted
// capital I and the final form of sigma. Lone surrogates pass through unchanged.
std::string jsLowerCase(std::string_view utf8);

}  // namespace pellora::show
