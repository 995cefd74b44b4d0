// The routes of the Live screen: state, the event stream, Live control, playback actions, the Live
// layout and the live preview for the map.
#pragma once

#include "server/console_state.hpp"
#include "server/http/api_router.hpp"

namespace pellora::server {

void installLiveRoutes(ApiRouter& router, ConsoleState& state);

}  // namespace pellora::server
