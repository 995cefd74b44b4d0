// A failure as the console answers it: an HTTP status and the user's sentence.
#pragma once

#include <exception>
#include <iosfwd>
#include <string>

#include "common/errors.hpp"
#include "common/json.hpp"

namespace pellora {

// A sentence with the HTTP status it is answered with.
class HttpError : public UserError {
 public:
  HttpError(int status, const std::string& sentence) : UserError(sentence), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

inline constexpr const char* kGenericFailure = "The console could not complete the request.";

// The status a refusal of the rules is answered with: 400, 409 or 503 by its kind.
int statusOf(UserError::Kind kind);

// The answer for any exception: an HttpError stands as it is, a UserError takes the status of its
// kind, a storage failure (full or read-only disk) is 500 with its own sentence; anything else becomes
// 500 kGenericFailure. What is not the user's doing is written as one line to `log`.
HttpError toHttpError(std::exception_ptr failure, std::ostream& log);

// The JSON error body {"error": sentence}.
json::Value errorBody(const HttpError& error);

}  // namespace pellora
