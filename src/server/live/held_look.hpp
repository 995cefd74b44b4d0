// The held look: after a workspace publication replaced the saved show while something was on stage,
// the engine goes on playing the previous show until the next cue is fired from the new one.
#pragma once

#include <string_view>

#include "server/console_state.hpp"

namespace pellora::server {

// Before a fire from Live control or a wall trigger: switches the engine to the saved show at a cue
// boundary, or throws the HttpError that keeps the held look. Nothing to do without a held look.
void leaveHeldLookFor(ConsoleState& state, std::string_view sceneId);

// Makes the engine play the saved show (arming does this before the first frame).
void playSavedShow(ConsoleState& state, bool cueBoundary);

}  // namespace pellora::server
