// Case mapping that agrees with the browser, for names compared without regard to case (preset
// names, usernames).
#pragma once

#include <string>
#include <string_view>

namespace pellora::text {

// String.prototype.toLowerCase of UTF-8 (WTF-8) text: full Unicode mapping, including the dotted
// capital I and the final form of sigma. Lone surrogates pass through unchanged.
std::string jsToLowerCase(std::string_view utf8);

}  // namespace pellora::text
