// The saved show: saves with their revision check, the previous show kept on every replacement, the
// backup of it and the restore of a backup.
#pragma once

#include "common/json.hpp"
#include "server/console_state.hpp"
#include "server/http/api_router.hpp"

namespace pellora::server {

void installShowRoutes(ApiRouter& router, ConsoleState& state);

// `replaceShow`: keeps the displaced show as the previous show, stores `record`, and makes the engine
// play it (or hold the previous look, for a publication while something is on stage).
void replaceShow(ConsoleState& state, json::Object record, bool publication);

}  // namespace pellora::server
