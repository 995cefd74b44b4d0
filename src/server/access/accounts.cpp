/*
 * Holds accounts to the same rules on both ways in, whether they are loaded from JSON or typed by
 * a user. accountsFromJson turns a saved list into accounts and throws at the first record that
 * breaks a rule, while draftAccount builds one account from a request and throws a UserError with
 * text for the user. Both rely on isValidUsername and the role table. A draft never carries a
 * fresh hash: a new password is handed back as plain text beside the account, for the caller to
 * hash.
 */
#include "server/access/accounts.hpp"

#include <algorithm>
#include <stdexcept>

#include "common/errors.hpp"
#include "common/js_lower_case.hpp"
#include "common/text.hpp"

namespace pellora::server {

namespace {

struct RoleEntry {
  std::string_view key;
  std::string_view label;
};

// isRole accepts exactly these keys, so a role constant without an entry here would make
// accountsFromJson refuse every record that carries it.
constexpr RoleEntry kRoles[] = {
    {kRoleAdmin, "Administrator"},
    {kRoleSeniorEditor, "Senior Editor"},
    {kRoleEditor, "Editor"},
    {kRoleOperator, "Operator"},
};

bool isLowerOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Upper-case digits fail: at length 2, "ab" passes and "AB" does not.
bool isHex(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string_view textOr(const json::Object& input, std::string_view key, std::string_view fallback) {
  const json::Value* value = input.if_contains(key);
  if (value == nullptr) {
    return fallback;
  }
  return json::stringOf(*value).value_or(fallback);
}

}  // namespace

std::optional<std::string_view> roleLabel(std::string_view role) {
  for (const auto& entry : kRoles) {
    if (entry.key == role) {
      return entry.label;
    }
  }
  return std::nullopt;
}

bool isRole(std::string_view role) {
  return roleLabel(role).has_value();
}

bool isEditingRole(std::string_view role) {
  return role == kRoleAdmin || role == kRoleSeniorEditor || role == kRoleEditor;
}

bool isPatchRole(std::string_view role) {
  return role == kRoleAdmin || role == kRoleSeniorEditor;
}

bool isValidUsername(std::string_view username) {
  // The size test must come first, because front() on an empty string is undefined. "a.b" passes,
  // ".ab" fails on its first character and "ab" on its length.
  if (username.size() < 3 || username.size() > 32 || !isLowerOrDigit(username.front())) {
    return false;
  }
  return std::all_of(username.begin() + 1, username.end(),
                     [](char c) { return isLowerOrDigit(c) || c == '.' || c == '_' || c == '-'; });
}

json::Value accountToJson(const Account& account) {
  json::Object object;
  object["username"] = account.username;
  object["name"] = account.name;
  object["role"] = account.role;
  object["disabled"] = account.disabled;
  object["salt"] = account.password.salt;
  object["hash"] = account.password.hash;
  return object;
}

json::Value accountsToJson(const std::vector<Account>& accounts) {
  json::Array array;
  for (const auto& account : accounts) {
    array.push_back(accountToJson(account));
  }
  return array;
}

std::vector<Account> accountsFromJson(const json::Value& value) {
  constexpr const char* kUnreadable = "The saved accounts could not be read.";
  if (!value.is_array()) {
    throw std::runtime_error(kUnreadable);
  }
  std::vector<Account> accounts;
  for (const auto& element : value.as_array()) {
    if (!element.is_object()) {
      throw std::runtime_error(kUnreadable);
    }
    const auto& object = element.as_object();
    // A member that is missing or holds no text throws, so one incomplete record rejects the whole
    // list and the caller never gets part of it.
    auto field = [&](std::string_view key) -> std::string {
      const json::Value* member = object.if_contains(key);
      auto text = member != nullptr ? json::stringOf(*member) : std::nullopt;
      if (!text) {
        throw std::runtime_error(kUnreadable);
      }
      return std::string(*text);
    };
    Account account;
    account.username = field("username");
    account.name = field("name");
    account.role = field("role");
    const json::Value* disabled = object.if_contains("disabled");
    account.disabled = disabled != nullptr && disabled->is_bool() && disabled->as_bool();
    account.password.salt = field("salt");
    account.password.hash = field("hash");
    if (!isValidUsername(account.username) || !isRole(account.role) || !isHex(account.password.salt, 32) ||
        !isHex(account.password.hash, 128)) {
      throw std::runtime_error(kUnreadable);
    }
    accounts.push_back(std::move(account));
  }
  return accounts;
}

AccountDraft draftAccount(const json::Object& input, const Account* existing, std::size_t minPasswordLength) {
  AccountDraft draft;
  Account& account = draft.account;

  // An edit keeps the stored username whatever the input says. For a new account " Ann " becomes
  // "ann" before the rule is checked, so capitals and outer spaces are no error.
  account.username = existing != nullptr ? existing->username
                                         : text::jsToLowerCase(text::jsTrim(textOr(input, "username", "")));
  if (!isValidUsername(account.username)) {
    throw UserError("Usernames need 3–32 letters, numbers, dots, underscores or dashes.");
  }

  account.name = std::string(text::jsTrim(textOr(input, "name", "")));
  // The limit counts UTF-16 units, so an emoji outside the basic plane counts twice: 33 of them
  // make 66 and are refused.
  if (account.name.empty() || text::utf16Length(account.name) > 64) {
    throw UserError("Enter a name of 64 characters or fewer.");
  }

  account.role = std::string(textOr(input, "role", ""));
  const json::Value* role = input.if_contains("role");
  if (role == nullptr || !role->is_string() || !isRole(account.role)) {
    throw UserError("Choose a user role.");
  }

  const json::Value* disabled = input.if_contains("disabled");
  account.disabled = disabled != nullptr && disabled->is_bool() && disabled->as_bool();

  const json::Value* password = input.if_contains("password");
  // An empty string counts as no password, so an edit that leaves it blank keeps the old hash and
  // newPassword stays unset. Without an existing account the same input goes on to the length
  // check and throws.
  bool noPassword = password == nullptr || (password->is_string() && password->as_string().empty());
  if (noPassword && existing != nullptr) {
    account.password = existing->password;
    return draft;
  }
  auto text = password != nullptr ? json::stringOf(*password) : std::nullopt;
  auto length = text ? text::utf16Length(*text) : 0;
  if (!text || length < minPasswordLength || length > kMaxSecretLength) {
    throw UserError("Use a password of 8–128 characters.");
  }
  draft.newPassword = std::string(*text);
  return draft;
}

}  // namespace pellora::server
