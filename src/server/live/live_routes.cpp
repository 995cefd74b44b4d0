/*
 * Answers the Live screen's requests from `ConsoleState`. Handlers with a body read it first,
 * because that wait suspends them, and check sign-in and state afterwards. Playback actions go to
 * the engine, a changed scene order goes to the show file, and both are broadcast to the open
 * streams before the reply is made. The live preview keeps its rig between requests, in a
 * `PreviewRig` shared by its callers.
 */
#include "server/live/live_routes.hpp"

#include <memory>

#include "common/ids.hpp"
#include "common/state_store.hpp"
#include "playback/actions.hpp"
#include "playback/frames.hpp"
#include "server/access/accounts.hpp"
#include "server/access/signed_in_user.hpp"
#include "server/http/http_error.hpp"
#include "server/http/request_body.hpp"
#include "server/live/console_view.hpp"
#include "server/live/event_streams.hpp"
#include "server/live/held_look.hpp"
#include "server/show_api/show_record.hpp"
#include "show/live_order.hpp"

namespace pellora::server {

namespace {

constexpr const char* kOtherDeviceHasControl =
    "Another device has Live control. Choose Take Control to continue.";
constexpr const char* kGridChanged = "The scene grid changed. Try the move again.";

json::Object revisionAndPlayback(ConsoleState& state) {
  return json::Object{{"revision", state.revision()}, {"playback", playbackSnapshot(state)}};
}

asio::awaitable<Reply> control(ConsoleState& state, Request& request) {
  json::Object body = co_await readJsonObject(request, kJsonBodyLimit);
  const json::Value action(std::move(body));  // moved, not copied: an audition's body may be large
  SignedIn signedIn = requireUser(state, request, false);
  const playback::ActionKind kind = playback::actionKind(action);
  // Other roles may still send live actions, so the role is checked per action and not in
  // `requireUser`.
  if (!isEditingRole(signedIn.user.role) && !playback::isLiveAction(kind)) {
    throw HttpError(403, "An editor or administrator is required.");
  }
  // Passes when nobody holds control or the sender does. With tablet A in control, a fire from
  // tablet B gets 409; with no holder it goes through and B takes control below.
  if (liveControlHolder(state) && state.sessions.liveControlToken != signedIn.token) {
    // A release carrying a token is answered as a success without reaching the engine, so a device
    // that has lost control gets no error for letting go.
    if (kind == playback::ActionKind::Release && json::hasMember(action, "token"))
      co_return jsonReply(200, revisionAndPlayback(state));
    throw HttpError(409, kOtherDeviceHasControl);
  }
  const bool audition =
      kind == playback::ActionKind::Audition || kind == playback::ActionKind::AuditionUpdate;
  if (audition && state.heldLook) {
    throw HttpError(409, "Fire a scene from the published show before auditioning.");
  }
  playback::PlaybackAction parsed = state.engine->parse(action);
  // The saved show must be in place before the fire reaches the engine. Parsing comes first, so an
  // action that fails there leaves the held look alone.
  if (const auto* fire = std::get_if<playback::FireAction>(&parsed)) leaveHeldLookFor(state, fire->sceneId);
  state.engine->control(std::move(parsed));
  // Set only once the engine has taken the action; an error above leaves control where it was.
  state.sessions.liveControlToken = signedIn.token;
  broadcast(state, false);
  co_return jsonReply(200, revisionAndPlayback(state));
}

asio::awaitable<Reply> moveInLiveGrid(ConsoleState& state, Request& request) {
  json::Object body = co_await readJsonObject(request, kMoveBodyLimit);
  requireUser(state, request, false);
  const json::Value* move = body.if_contains("move");
  if (!move || !show::isLiveMove(*move)) throw HttpError(400, "Choose a scene and its destination.");

  json::Object grid = recordLiveGrid(state.showRecord);
  const json::Array effective = show::mergeLiveOrder(show::sceneIds(state.savedShow()), grid["order"]);
  const auto placed = [&effective](std::string_view id) {
    return std::any_of(effective.begin(), effective.end(),
                       [id](const json::Value& entry) { return json::stringOf(entry) == id; });
  };
  const bool applies =
      placed(*json::stringOf(move->at("source"))) && placed(*json::stringOf(move->at("target")));
  const json::Value* revision = body.if_contains("revision");
  if (!applies || !revision || !json::isNumber(*revision) ||
      json::toNumber(*revision) != static_cast<double>(state.revision())) {
    throw HttpError(409, kGridChanged);
  }
  const json::Array moved = show::applyLiveMove(effective, *move);
  if (moved != effective) {
    const json::Value& stored = grid["order"];
    // Nothing is written and the version stays when the stored order already equals the result.
    const bool gridChanged = !stored.is_array() || stored.get_array() != moved;
    if (gridChanged) {
      json::Object record = state.showRecord;
      // A version that is not a number counts as 0, so the first stored move gets 1, and version 4
      // becomes 5.
      const double version = json::isNumber(grid["version"]) ? json::toNumber(grid["version"]) : 0;
      json::Object nextGrid{{"version", version + 1}, {"order", moved}};
      record["liveGrid"] = nextGrid;
      // Written before memory changes: if the write throws, the record and the browsers keep the
      // old grid.
      state::writeState(state.showFile(), record);
      state.showRecord = std::move(record);
      broadcast(state, false, json::Object{{"liveGrid", std::move(nextGrid)}});
    }
  }
  co_return jsonReply(
      200, json::Object{{"revision", state.revision()}, {"liveGrid", recordLiveGrid(state.showRecord)}});
}

// The rig the map draws, remade whenever the engine plays another show document.
struct PreviewRig {
  // Holding the document keeps its address from being reused, so comparing pointers reliably tells
  // a new show from the old.
  std::shared_ptr<const json::Value> document;
  std::string id;
  json::Value rig;
};

Reply livePreview(ConsoleState& state, PreviewRig& rig, const Request& request) {
  json::Object reply;
  {
    auto engine = state.engine->lock();
    if (rig.document != engine->showDocument()) {
      rig.document = engine->showDocument();
      rig.id = ids::newUuid();
      rig.rig = playback::rigOf(engine->show());
    }
    reply["rig"] = rig.id;
    const json::Value sample = engine->livePreviewSample();
    // A client that names the current rig gets only values and strips; one with an old id or none
    // also gets the rig to draw.
    if (queryParameter(request.target(), "rig") != rig.id) reply["show"] = rig.rig;
    reply["values"] = sample.at("values");
    reply["strips"] = sample.at("strips");
  }
  return jsonReply(200, reply);
}

}  // namespace

void installLiveRoutes(ApiRouter& router, ConsoleState& state) {
  router.on("GET /api/state", [&state](Request& request) -> asio::awaitable<Reply> {
    requireUser(state, request, false);
    co_return jsonReply(200, fullState(state));
  });
  router.on("GET /api/events", [&state](Request& request) -> asio::awaitable<Reply> {
    requireUser(state, request, false);
    co_return state.streams->open(request, eventText(fullState(state)));
  });
  router.on("POST /api/live-control", [&state](Request& request) -> asio::awaitable<Reply> {
    SignedIn signedIn = requireUser(state, request, false);
    // Takes control from whichever device had it, without asking.
    state.sessions.liveControlToken = signedIn.token;
    broadcast(state, false);
    co_return jsonReply(200, json::Object{{"ok", true}});
  });
  router.on("POST /api/control", [&state](Request& request) { return control(state, request); });
  router.on("POST /api/live-grid", [&state](Request& request) { return moveInLiveGrid(state, request); });
  auto rig = std::make_shared<PreviewRig>();
  router.on("GET /api/live-preview", [&state, rig](Request& request) -> asio::awaitable<Reply> {
    requireUser(state, request, false);
    co_return livePreview(state, *rig, request);
  });
}

}  // namespace pellora::server
