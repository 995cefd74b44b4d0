// Arming output and listing USB ports, for administrators.
#pragma once

#include "server/console_state.hpp"
#include "server/http/api_router.hpp"

namespace pellora::server {

void installOutputRoutes(ApiRouter& router, ConsoleState& state);

}  // namespace pellora::server
