// The routes that sign people in and out: the session view, first-time setup, password, operator and
// personal-PIN sign-in, sign-out and the booth lock.
#pragma once

#include "server/console_state.hpp"
#include "server/http/api_router.hpp"

namespace pellora::server {

void installSignInRoutes(ApiRouter& router, ConsoleState& state);

// A booth code as typed (spaces, dashes, capitals) in the form it was hashed: white space and "-"
// removed, lower case.
std::string normalizeBoothCode(std::string_view typed);

}  // namespace pellora::server
