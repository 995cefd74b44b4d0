// User management for administrators: the user list, new accounts, account edits and operator access.
#pragma once

#include "server/console_state.hpp"
#include "server/http/api_router.hpp"

namespace pellora::server {

void installUserRoutes(ApiRouter& router, ConsoleState& state);

}  // namespace pellora::server
