// Standard Base64 (with padding) and Base64url (without padding).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::base64 {

std::string encode(std::span<const std::uint8_t> bytes);
std::string encodeUrl(std::span<const std::uint8_t> bytes);
// nullopt for text that is not Base64 of that alphabet.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);
std::optional<std::vector<std::uint8_t>> decodeUrl(std::string_view text);

}  // namespace pellora::base64
