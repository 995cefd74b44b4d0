// Every failure that reaches a user is one English sentence, shown as it stands.
#pragma once

#include <exception>
#include <iosfwd>
#include <stdexcept>
#include <string>

#include "common/json.hpp"

namespace pellora {

// A sentence for the user, raised by the rules (show validation and the like). The caller decides the
// HTTP status; show rules are answered with 400.
class UserError : public std::runtime_error {
 public:
  explicit UserError(const std::string& sentence) : std::runtime_error(sentence) {}
};

// A sentence with the HTTP status it is answered with.
class HttpError : public UserError {
 public:
  HttpError(int status, const std::string& sentence) : UserError(sentence), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

inline constexpr const char* kGenericFailure = "The console could not complete the request.";

// The answer for any exception: an HttpError stands as it is; anything else becomes
// 500 kGenericFailure and its own text is written as one line to `log`.
HttpError toHttpError(std::exception_ptr failure, std::ostream& log);

// The JSON error body {"error": sentence}.
json::Value errorBody(const HttpError& error);

}  // namespace pellora
