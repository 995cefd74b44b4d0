// What browsers are told: the full state, the state updates, and the broadcast that sends either to
// every open event stream.
#pragma once

#include <optional>
#include <string>

#include "common/json.hpp"
#include "server/console_state.hpp"

namespace pellora::server {

// The engine's snapshot, with `heldLook` and `activeScene` while the engine still plays a show that
// the saved show replaced.
json::Object playbackSnapshot(ConsoleState& state);

// {show, revision, playback, liveController, livePublicationError, output, triggerEnabled,
// installed, liveGrid}
json::Object fullState(ConsoleState& state);

// Sends the full state, or a state update with `extra` members, to every stream whose sign-in still
// holds. The Live control token is dropped first when its holder is gone.
void broadcast(ConsoleState& state, bool full, const json::Object& extra = {});

}  // namespace pellora::server
