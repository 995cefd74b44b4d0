/*
 * Moves the engine from the show it still plays to the saved one. `leaveHeldLookFor` makes its
 * checks before calling `playSavedShow`, so a refused fire leaves the engine and the flag as they
 * were.
 */
#include "server/live/held_look.hpp"

#include <algorithm>

#include "output/frame_source.hpp"
#include "server/http/http_error.hpp"
#include "show/live_order.hpp"

namespace pellora::server {

void playSavedShow(ConsoleState& state, bool cueBoundary) {
  if (!state.heldLook) return;
  state.engine->setShow(state.savedShow(), cueBoundary);
  // Cleared last, so the look stays held if `setShow` throws.
  state.heldLook = false;
}

void leaveHeldLookFor(ConsoleState& state, std::string_view sceneId) {
  if (!state.heldLook) return;
  const json::Array ids = show::sceneIds(state.savedShow());
  const bool known = std::any_of(ids.begin(), ids.end(),
                                 [&](const json::Value& id) { return json::stringOf(id) == sceneId; });
  if (!known) throw HttpError(400, "That scene was not found.");
  if (state.output->switching()) throw HttpError(409, "Output is switching. Try again in a moment.");
  const auto transport = state.output->transport();
  bool needsOtherRoute = false;
  if (transport == output::Transport::usb) {
    const auto saved = output::usbOutputOf(state.savedShow());
    const auto playing = output::usbOutputOf(state.engine->lock()->show());
    // A change of path or universe is enough: the same path with universe 1 playing and 2 saved is
    // refused.
    needsOtherRoute =
        !saved || !playing || saved->path != playing->path || saved->universe != playing->universe;
  } else if (transport == output::Transport::ethernet) {
    // Ethernet is refused only when the saved show has neither kind of destination.
    needsOtherRoute = output::artNetRoutesOf(state.savedShow()).empty() &&
                      output::pixelControllersOf(state.savedShow()).empty();
  }
  if (needsOtherRoute) {
    throw HttpError(
        409,
        "The published show needs a different output route. Disarm output and configure its route "
        "before firing a cue.");
  }
  playSavedShow(state, true);
}

}  // namespace pellora::server
