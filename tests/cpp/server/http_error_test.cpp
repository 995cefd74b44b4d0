// How a failure becomes the console's answer: its status, its sentence, and what reaches the log.
#include "server/http/http_error.hpp"

#include "common/storage_failure.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <system_error>

namespace pellora {
namespace {

// Holding the failures as std::exception_ptr lets one table cover unrelated exception types. An
// empty "logged" is a check too: for failures the console foresees, the log must stay untouched.
TEST(HttpErrors, EveryFailureGetsItsStatusAndOnlyUnforeseenOnesReachTheLog) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    int status;
    const char* sentence;
    const char* logged;
  };
  // A full disk shows how the two texts part: the client reads a general sentence, while the log
  // line joins the file's message, a colon and the system's error text. "disk on fire" likewise
  // goes to the log only.
  const Case cases[] = {
      {"an HTTP error stands", std::make_exception_ptr(HttpError(401, "Sign in.")), 401, "Sign in.", ""},
      {"a broken rule", std::make_exception_ptr(UserError("Invalid output setting.")), 400,
       "Invalid output setting.", ""},
      {"a clash with the state",
       std::make_exception_ptr(UserError("Disarm first.", UserError::Kind::conflict)), 409, "Disarm first.",
       ""},
      {"not now", std::make_exception_ptr(UserError("Shutting down.", UserError::Kind::unavailable)), 503,
       "Shutting down.", ""},
      {"a full disk",
       std::make_exception_ptr(state::StorageFailure(state::StorageFailure::Kind::diskFull,
                                                     std::make_error_code(std::errc::no_space_on_device),
                                                     "could not write show.json")),
       500, "The booth could not save: its disk is full.",
       "could not write show.json: No space left on device\n"},
      {"anything else", std::make_exception_ptr(std::runtime_error("disk on fire")), 500,
       "The console could not complete the request.", "disk on fire\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log for each case keeps one case's line from counting in the next.
    std::ostringstream log;
    const HttpError answer = toHttpError(c.failure, log);
    EXPECT_EQ(answer.status(), c.status);
    EXPECT_STREQ(answer.what(), c.sentence);
    EXPECT_EQ(log.str(), c.logged);
    // Comparing the whole text also proves that the body has no field besides "error".
    EXPECT_EQ(json::stringify(errorBody(answer)), json::stringify(json::Object{{"error", c.sentence}}));
  }
}

}  // namespace
}  // namespace pellora
