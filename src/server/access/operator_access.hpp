// Operator access: whether volunteers may sign in as the shared operator, openly or with a PIN.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "server/access/accounts.hpp"

namespace pellora::server {

inline constexpr std::string_view kModeUsers = "users";
inline constexpr std::string_view kModeOpen = "open";
inline constexpr std::string_view kModePin = "pin";

struct OperatorAccess {
  std::string mode = std::string(kModeUsers);
  std::optional<std::string> version;  // a UUID, new on every change; absent in the default
  std::optional<PasswordHash> pin;     // "pin" mode only
};

bool isOperatorMode(std::string_view mode);
// 4 to 8 ASCII digits.
bool isPinText(std::string_view text);

json::Value operatorAccessToJson(const OperatorAccess& access);
// The saved or workspace setting; throws std::runtime_error when it is not a usable setting.
OperatorAccess operatorAccessFromJson(const json::Value& value);

}  // namespace pellora::server
