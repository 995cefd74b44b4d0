#include "server/show_api/show_routes.hpp"

#include <filesystem>
#include <system_error>

#include "common/state_store.hpp"
#include "server/access/accounts.hpp"
#include "server/access/signed_in_user.hpp"
#include "server/http/http_error.hpp"
#include "server/http/request_body.hpp"
#include "server/live/console_view.hpp"
#include "server/show_api/show_change_checks.hpp"
#include "server/show_api/show_record.hpp"
#include "show/live_order.hpp"
#include "show/map_edits.hpp"
#include "show/show_document.hpp"
#include "show/timelines.hpp"

namespace pellora::server {

namespace {

constexpr const char* kEditorRequired = "An editor or administrator is required.";

SignedIn requireEditor(ConsoleState& state, const Request& request) {
  SignedIn signedIn = requireUser(state, request, false);
  if (!isEditingRole(signedIn.user.role)) throw HttpError(403, kEditorRequired);
  return signedIn;
}

// A missing or non-numeric revision counts as a mismatch, so a client that sends none gets the
// callers' 409.
bool sameRevision(const json::Object& body, const ConsoleState& state) {
  const json::Value* revision = body.if_contains("revision");
  return revision && json::isNumber(*revision) &&
         json::toNumber(*revision) == static_cast<double>(state.revision());
}

// Every medium the show's timelines play must be stored before the show may refer to it.
void requireStoredMedia(const ConsoleState& state, const json::Value& show) {
  for (const json::Value& music : show::timelineMusic(show)) {
    const json::Value* id = json::member(music, "id");
    const auto text = id ? json::stringOf(*id) : std::nullopt;
    std::error_code ignored;
    // The id becomes a file name, so it has to be exactly 64 lowercase hex digits before it is
    // joined to the path; that rules out separators and `..`. The error code overload turns a file
    // system error into "not stored" instead of an exception.
    const bool stored = text && text->size() == 64 &&
                        text->find_first_not_of("0123456789abcdef") == std::string_view::npos &&
                        std::filesystem::is_regular_file(
                            state.config.dataDir / "timeline-music" / std::string(*text), ignored);
    if (!stored) throw HttpError(400, "Upload the music for this timeline before saving the show.");
  }
}

asio::awaitable<Reply> saveShow(ConsoleState& state, Request& request) {
  json::Object body = co_await readShowBody(request);
  // Checked again although the route already did so, because other work may run on the loop while
  // the body is awaited. From here to the reply nothing is awaited, so the revision compared below
  // is still the current one when the record is written.
  const SignedIn signedIn = requireEditor(state, request);
  const json::Value* sent = body.if_contains("show");
  // A body without `show` is judged as an empty object.
  const json::Value next = sent ? *sent : json::Value(json::Object());
  checkShowChange(signedIn.user.role, state.savedShow(), next);
  if (!sameRevision(body, state)) throw HttpError(409, "Someone updated the show. Reload it and try again.");
  show::validateShow(next);
  requireStoredMedia(state, next);
  if (const auto locked = show::checkLockedPositions(state.savedShow(), next)) throw HttpError(409, *locked);
  {
    playback::PlaybackEngine::CheckOptions options;
    // Points at the saved show, which stays in place until `showRecord` is replaced further down.
    options.baseline = &state.savedShow();
    state.engine->checkShow(next, options);
  }
  // Working on a copy keeps the record's other members, such as `liveGrid`, and leaves the state
  // untouched if `writeState` throws.
  json::Object record = state.showRecord;
  record["revision"] = state.revision() + 1;
  record["show"] = next;
  state::writeState(state.showFile(), record);
  state.showRecord = std::move(record);
  // While a publication is held back, the engine goes on playing its earlier show; the save is
  // stored without reaching the stage.
  if (!state.heldLook) state.engine->setShow(next);
  broadcast(state, true);
  co_return jsonReply(200, fullState(state));
}

asio::awaitable<Reply> previousShow(ConsoleState& state) {
  json::Value stored = state::readState(state.previousShowFile(), nullptr);
  if (stored.is_null()) throw HttpError(404, "No previous booth show is saved.");
  // A stored file that no longer reads as a backup is answered 400 with the reason.
  show::ShowBackup backup = show::readShowBackup(stored);
  co_return jsonReply(
      200, json::Object{{"show", std::move(backup.show)}, {"liveOrder", std::move(backup.liveOrder)}});
}

asio::awaitable<Reply> restore(ConsoleState& state, Request& request) {
  json::Object body = co_await readShowBody(request);
  requireUser(state, request, true);
  if (!sameRevision(body, state)) {
    throw HttpError(409, "The booth show changed. Review it before restoring your backup.");
  }
  // Refused while output is armed or in the middle of a switch, since a restore replaces the show
  // in the engine at once and resets the look.
  if (state.output->armed() || state.output->switching()) {
    throw HttpError(409, "Disarm output before restoring a show backup.");
  }
  const json::Value* sent = body.if_contains("show");
  const json::Value show = sent ? *sent : json::Value(nullptr);
  show::validateShow(show);
  requireStoredMedia(state, show);
  const json::Value* liveOrder = body.if_contains("liveOrder");
  // The layout is checked against the show being restored, not the saved one.
  if (!liveOrder || !show::matchesLiveOrder(show, *liveOrder))
    throw HttpError(400, "Invalid Live layout for this show.");

  const json::Object grid = recordLiveGrid(state.showRecord);
  const double version = json::isNumber(grid.at("version")) ? json::toNumber(grid.at("version")) : 0;
  // `sameRevision` has proved that the body's revision is present and current, so a restore over
  // revision 7 is stored as 8. The layout version rises too: with no stored layout it goes from 0
  // to 1.
  json::Object record{{"show", show},
                      {"revision", json::toNumber(body.at("revision")) + 1},
                      {"liveGrid", json::Object{{"version", version + 1}, {"order", *liveOrder}}}};
  // The record is built from scratch, so members worth keeping have to be copied; `replaceShow`
  // does the same for `appliedPublication`.
  if (const json::Value* outbox = state.showRecord.if_contains("gridOutbox")) record["gridOutbox"] = *outbox;
  replaceShow(state, std::move(record), false);
  co_return jsonReply(200, fullState(state));
}

}  // namespace

void replaceShow(ConsoleState& state, json::Object record, bool publication) {
  if (!record.contains("appliedPublication")) {
    if (const json::Value* applied = state.showRecord.if_contains("appliedPublication")) {
      record["appliedPublication"] = *applied;
    }
  }
  bool playNow = true;
  {
    auto engine = state.engine->lock();
    playNow = !publication || !(engine->activeId() || engine->auditioning() || state.output->armed());
  }
  // Checked before anything is written: a replacement may never change the patch or the routes of
  // a rig that is streaming. The engine is locked only for the comparison (SharedEngine), never for
  // working out a large show's signature or plan, so that no frame waits for them; and only this
  // loop changes the engine's show or arms output, so nothing comes between the check and the change.
  if (playNow) state.engine->checkShow(record.at("show"));
  const json::Value* storedGrid = state.showRecord.if_contains("liveGrid");
  // The previous-show file must keep the show that the last replacement displaced: both files are
  // written out before either is renamed into place, so a full disk or a read-only folder leaves
  // the old pair. The previous show goes in first; should the second rename fail, the booth still
  // holds the show that is on disk.
  state::PreparedState previous(state.previousShowFile(),
                                show::createShowBackup(state.savedShow(), storedGrid));
  state::PreparedState saved(state.showFile(), record);
  previous.commit();
  saved.commit();
  state.showRecord = std::move(record);
  if (publication) state.livePublicationError.reset();
  if (playNow) state.engine->setShow(state.savedShow());
  state.heldLook = !playNow;
  if (!publication) state.engine->lock()->resetLook();
  broadcast(state, true);
}

void installShowRoutes(ApiRouter& router, ConsoleState& state) {
  // Checking the role before `saveShow` refuses a user without editing rights before the body is
  // read. The handlers hold `state` by reference, so it has to outlive the router.
  router.on("PUT /api/show", [&state](Request& request) -> asio::awaitable<Reply> {
    requireEditor(state, request);
    co_return co_await saveShow(state, request);
  });
  router.on("GET /api/booth/backup", [&state](Request&) { return previousShow(state); });
  router.on("POST /api/booth/restore", [&state](Request& request) { return restore(state, request); });
}

}  // namespace pellora::server
