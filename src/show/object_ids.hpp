// The ids the show edits give new objects: a prefix ("fixture", "group"), a hyphen and 24 random
// hexadecimal digits. Edits take the maker as an argument so that tests can predict the ids.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pellora::show {

// Makes the id of a new object from its prefix ("fixture", "group").
using IdMaker = std::function<std::string(std::string_view prefix)>;
IdMaker randomIds();

}  // namespace pellora::show
