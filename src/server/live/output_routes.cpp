/*
 * Passes arming requests to the output and lists USB ports. `setOutput` gives the output both the
 * saved show and a callback that makes the engine play it, then waits for the operation and
 * reports the resulting state.
 */
#include "server/live/output_routes.hpp"

#include "server/access/signed_in_user.hpp"
#include "server/http/http_error.hpp"
#include "server/http/request_body.hpp"
#include "server/live/console_view.hpp"
#include "server/live/held_look.hpp"

namespace pellora::server {

namespace {

asio::awaitable<Reply> setOutput(ConsoleState& state, Request& request) {
  json::Object body = co_await readJsonObject(request, kFormBodyLimit);
  requireUser(state, request, true);
  // Checked after the body has arrived, since closing may begin during that wait.
  if (state.closing) throw HttpError(503, "The console is shutting down.");
  // These point into `body`, a local of this coroutine, so they stay valid through the wait below;
  // an absent member is passed on as null.
  const json::Value* armed = body.if_contains("armed");
  const json::Value* transport = body.if_contains("transport");
  // GCC 12 may destroy temporaries of a co_await expression twice: the operation is made first.
  std::function<void()> switchToSavedShow = [&state] { playSavedShow(state, false); };
  json::Value savedShow = state.savedShow();
  auto operation =
      state.output->setOutput(armed, transport, std::move(savedShow), std::move(switchToSavedShow));
  co_await std::move(operation);
  co_return jsonReply(200, json::Object{{"revision", state.revision()},
                                        {"playback", playbackSnapshot(state)},
                                        {"output", state.output->outputStatus()}});
}

Reply usbPorts(ConsoleState& state) {
  json::Array ports;
  try {
    for (const auto& port : state.output->listUsbPorts()) {
      ports.push_back(json::Object{{"path", port.path}, {"manufacturer", port.manufacturer}});
    }
  } catch (const std::exception& failure) {
    // A failed listing becomes a 503 with its own message, not an empty list.
    throw HttpError(503, failure.what());
  }
  return jsonReply(200, json::Object{{"ports", std::move(ports)}});
}

}  // namespace

void installOutputRoutes(ApiRouter& router, ConsoleState& state) {
  router.on("POST /api/output", [&state](Request& request) { return setOutput(state, request); });
  router.on("GET /api/usb-ports",
            [&state](Request&) -> asio::awaitable<Reply> { co_return usbPorts(state); });
}

}  // namespace pellora::server
