// Identifiers: prefixed object ids, UUIDs and session tokens.
#pragma once

#include <string>
#include <string_view>

namespace pellora::ids {

// prefix + "-" + 24 lower-case hex digits from 12 random bytes ("scene-0f3a…").
// Prefixes in use: "scene", "fixture", "profile", "group", "effect", "pixel", "audition".
std::string newObjectId(std::string_view prefix);

// A random (version 4) UUID in lower case.
std::string newUuid();

// True for 8-4-4-4-12 hexadecimal digits, either case.
bool isUuid(std::string_view text);

// 64 lower-case hex digits from 32 random bytes.
std::string newSessionToken();

}  // namespace pellora::ids
