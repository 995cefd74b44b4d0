/*
 * Builds the JSON that browsers see and passes it to the open streams. `fullState` and the short
 * form in `broadcast` share the helpers for playback and Live control, so both describe these
 * alike. Building either form also changes state: `liveController` clears the Live control token
 * once nobody holds it.
 */
#include "server/live/console_view.hpp"

#include "server/access/signed_in_user.hpp"
#include "server/live/event_streams.hpp"
#include "server/show_api/show_record.hpp"

namespace pellora::server {

namespace {

json::Value orNull(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

json::Value liveController(ConsoleState& state) {
  const auto holder = liveControlHolder(state);
  if (!holder) state.sessions.liveControlToken.reset();
  return orNull(holder);
}

const json::Value* findScene(const json::Value& show, std::string_view id) {
  const json::Value* scenes = json::member(show, "scenes");
  if (!scenes || !scenes->is_array()) return nullptr;
  for (const json::Value& scene : scenes->get_array()) {
    const json::Value* sceneId = json::member(scene, "id");
    if (sceneId && json::stringOf(*sceneId) == id) return &scene;
  }
  return nullptr;
}

}  // namespace

json::Object playbackSnapshot(ConsoleState& state) {
  auto engine = state.engine->lock();
  json::Object snapshot = engine->snapshot().as_object();
  if (state.heldLook) {
    snapshot["heldLook"] = true;
    if (engine->activeId()) {
      // The scene is looked up in the show the engine plays, not in the saved one, which may no
      // longer contain it. A scene that is not found leaves `activeScene` out.
      if (const json::Value* scene = findScene(engine->show(), *engine->activeId())) {
        json::Object active;
        for (const char* key : {"name", "color", "fade"}) {
          if (const json::Value* value = json::member(*scene, key)) active[key] = *value;
        }
        snapshot["activeScene"] = std::move(active);
      }
    }
  }
  return snapshot;
}

json::Object fullState(ConsoleState& state) {
  json::Object full;
  full["show"] = state.savedShow();
  full["revision"] = state.revision();
  full["playback"] = playbackSnapshot(state);
  full["liveController"] = liveController(state);
  full["livePublicationError"] = orNull(state.livePublicationError);
  full["output"] = state.output->outputStatus();
  full["triggerEnabled"] = state.triggerKeyDigest.has_value();
  const json::Value* installed = state.showRecord.if_contains("installed");
  full["installed"] = installed ? *installed : json::Value(nullptr);
  full["liveGrid"] = recordLiveGrid(state.showRecord);
  return full;
}

void broadcast(ConsoleState& state, bool full, const json::Object& extra) {
  json::Object message;
  if (full) {
    message = fullState(state);
  } else {
    message["revision"] = state.revision();
    message["playback"] = playbackSnapshot(state);
    message["output"] = state.output->outputStatus();
    message["liveController"] = liveController(state);
    message["livePublicationError"] = orNull(state.livePublicationError);
    // Copied last, so an extra member with a name used above would replace that value. A full
    // state ignores `extra`.
    for (const auto& member : extra) message[member.key()] = member.value();
  }
  // The return comes after the message is built, so a stale Live control token is cleared even
  // with no streams to send to.
  if (!state.streams) return;
  // One text for every stream: a 4 MiB show is serialised once, not once per tablet.
  const std::string text = eventText(message);
  // Sign-in is looked up again at each send, so a browser whose session has lapsed loses its
  // stream here instead of receiving the text.
  state.streams->send(text, full ? EventKind::fullState : EventKind::update,
                      [&state](const Request& request) { return currentUser(state, request).has_value(); });
}

}  // namespace pellora::server
