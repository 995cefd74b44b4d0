// Roles and local accounts: the records kept in accounts.json and the rules every account obeys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace pellora::server {

inline constexpr std::string_view kRoleAdmin = "admin";
inline constexpr std::string_view kRoleSeniorEditor = "senior_editor";
inline constexpr std::string_view kRoleEditor = "editor";
inline constexpr std::string_view kRoleOperator = "operator";

// The label shown for a role key, or nullopt for a word that is no role.
std::optional<std::string_view> roleLabel(std::string_view role);
bool isRole(std::string_view role);
// admin, senior_editor, editor
bool isEditingRole(std::string_view role);
// admin, senior_editor
bool isPatchRole(std::string_view role);

inline constexpr std::size_t kMaxAccounts = 100;
inline constexpr std::size_t kMaxSecretLength = 128;

// An scrypt hash of a password, booth code or PIN, both as lower-case hex.
struct PasswordHash {
  std::string salt;  // 32 hex digits
  std::string hash;  // 128 hex digits
  bool operator==(const PasswordHash&) const = default;
};

struct Account {
  std::string username;
  std::string name;
  std::string role;
  bool disabled = false;
  PasswordHash password;
};

// 3-32 characters: a lower-case letter or digit, then lower-case letters, digits, ".", "_" or "-".
bool isValidUsername(std::string_view username);

json::Value accountToJson(const Account& account);
json::Value accountsToJson(const std::vector<Account>& accounts);
// The accounts of accounts.json; throws std::runtime_error when the file's content is not a list of
// account records.
std::vector<Account> accountsFromJson(const json::Value& value);

// An account made from user input, before its password (if any) has been hashed. Hashing takes a
// while and runs off the event loop, so the rules are checked first and the hash is filled in after.
struct AccountDraft {
  Account account;                         // password left as the existing one, or empty
  std::optional<std::string> newPassword;  // the password to hash, when one was given
};

// `accountFrom` without the hashing: throws UserError with the first rule that fails.
AccountDraft draftAccount(const json::Object& input, const Account* existing,
                          std::size_t minPasswordLength = 8);

}  // namespace pellora::server
