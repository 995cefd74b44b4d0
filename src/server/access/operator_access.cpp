/*
 * Checks operator sign-in settings and PIN text, and converts the setting between OperatorAccess
 * and its JSON form. The writer leaves out an absent version or PIN instead of storing null, and
 * the reader takes a missing or null version as absent. A bad mode or a version that is not text
 * makes the reader throw, with the same message in both cases.
 */
#include "server/access/operator_access.hpp"

#include <algorithm>
#include <stdexcept>

namespace pellora::server {

bool isOperatorMode(std::string_view mode) {
  return mode == kModeUsers || mode == kModeOpen || mode == kModePin;
}

bool isPinText(std::string_view text) {
  return text.size() >= 4 && text.size() <= 8 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

json::Value operatorAccessToJson(const OperatorAccess& access) {
  json::Object object;
  object["mode"] = access.mode;
  if (access.version) {
    object["version"] = *access.version;
  }
  if (access.pin) {
    object["salt"] = access.pin->salt;
    object["hash"] = access.pin->hash;
  }
  return object;
}

OperatorAccess operatorAccessFromJson(const json::Value& value) {
  constexpr const char* kUnreadable = "The saved operator access could not be read.";
  const json::Value* mode = json::member(value, "mode");
  auto modeText = mode != nullptr ? json::stringOf(*mode) : std::nullopt;
  if (!value.is_object() || !modeText || !isOperatorMode(*modeText)) {
    throw std::runtime_error(kUnreadable);
  }
  OperatorAccess access;
  access.mode = std::string(*modeText);
  const json::Value* version = json::member(value, "version");
  if (version != nullptr && !version->is_null()) {
    auto text = json::stringOf(*version);
    if (!text) {
      throw std::runtime_error(kUnreadable);
    }
    access.version = std::string(*text);
  }
  // A PIN is kept only when salt and hash are both text. Otherwise pin stays empty without an
  // error, even in "pin" mode, and operatorLogin then refuses whatever PIN is entered.
  const json::Value* salt = json::member(value, "salt");
  const json::Value* hash = json::member(value, "hash");
  auto saltText = salt != nullptr ? json::stringOf(*salt) : std::nullopt;
  auto hashText = hash != nullptr ? json::stringOf(*hash) : std::nullopt;
  if (saltText && hashText) {
    access.pin = PasswordHash{std::string(*saltText), std::string(*hashText)};
  }
  return access;
}

}  // namespace pellora::server
