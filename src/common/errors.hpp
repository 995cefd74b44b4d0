// Every failure that reaches a user is one English sentence, shown as it stands.
#pragma once

#include <stdexcept>
#include <string>

namespace pellora {

// A sentence for the user, raised by the rules (show validation, playback actions, arming and the
// like). Its kind says what sort of refusal it is; only the server knows how each is answered.
class UserError : public std::runtime_error {
 public:
  enum class Kind {
    invalid,      // the request itself is wrong
    conflict,     // it clashes with the state things are in
    unavailable,  // it cannot be done now (shutting down, for one)
  };

  explicit UserError(const std::string& sentence, Kind kind = Kind::invalid)
      : std::runtime_error(sentence), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace pellora
