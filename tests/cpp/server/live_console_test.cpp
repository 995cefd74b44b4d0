// The live console through a real booth process: arming and Art-Net on the wire, Live control
// between devices, event streams, show saves with their revision, and shut-down.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

#include "common/state_store.hpp"
#include "server/event_stream_client.hpp"
#include "server/live_booth.hpp"
#include "server/test_booth.hpp"

namespace pellora::testing {
namespace {

// The capture has to exist before the booth, because its port goes into the booth's environment.
// The route has to be saved before arming, which is refused while no output is configured.
TEST(LiveConsole, ArmedEthernetStreamsTheFiredSceneAsArtDmx) {
  ArtNetCapture capture;
  TestBooth booth(sampleBooth({{"PELLORA_ARTNET_PORT", std::to_string(capture.port())}}));
  const std::string admin = setUpAdmin(booth);
  routeUniverseTwo(booth, admin);

  Response armed = post(booth, "/api/output", R"({"armed":true})", admin);
  ASSERT_EQ(armed.status, 200) << armed.body;
  EXPECT_EQ(json::stringify(armed.json().at("output").at("transport")), R"("ethernet")");
  EXPECT_EQ(json::stringify(armed.json().at("output").at("protocols")), R"(["Art-Net"])");
  EXPECT_EQ(json::stringify(armed.json().at("playback").at("armed")), "true");

  Response fired = post(booth, "/api/control", R"({"type":"fire","sceneId":"worship"})", admin);
  ASSERT_EQ(fired.status, 200) << fired.body;

  // One second of output, well into the two-second fade: 30 frames, every one to Port-Address 1.
  capture.collect(300ms);
  // The 300 ms collected before this are thrown away, so the count starts with output already
  // running. The bounds allow a tenth either way: 27 to 33 frames around the expected 30.
  const auto second = capture.collect(1000ms);
  EXPECT_GE(second.size(), 27u);
  EXPECT_LE(second.size(), 33u);
  for (const auto& packet : second) {
    // An ArtDmx packet here is an 18-byte header and a full universe of 512 slots, 530 bytes in
    // all.
    ASSERT_EQ(packet.bytes.size(), 18u + 512u);
    EXPECT_EQ(packet.portAddress(), 1);
  }

  // After the fade: bar-l at 1 and bar-r at 9 hold Worship's levels (intensity, red, green, blue, amber).
  capture.collect(1000ms);
  // By now 300 + 1000 + 1000 ms have been collected since the scene was fired, which is past the
  // two-second fade.
  auto settled = capture.latest();
  ASSERT_TRUE(settled);
  const std::array<int, 5> worship{165, 37, 75, 255, 0};
  // slot() counts from 0 while DMX addresses count from 1, so address 1 is slot 0 and address 9 is
  // slot 8.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(settled->slot(i), worship[i]) << "bar-l slot " << i;
    EXPECT_EQ(settled->slot(8 + i), worship[i]) << "bar-r slot " << i;
  }

  Response master = post(booth, "/api/control", R"({"type":"master","value":50})", admin);
  ASSERT_EQ(master.status, 200) << master.body;
  // Drops frames that were sent or queued before the new master level took effect.
  capture.collect(100ms);
  auto halved = capture.latest();
  ASSERT_TRUE(halved);
  EXPECT_EQ(halved->slot(0), 83);  // 165 × 0.5, halves rounded up
  EXPECT_EQ(halved->slot(8), 83);
  EXPECT_EQ(halved->slot(1), 37);  // colour slots keep their levels
}

// Several of these requests have more than one thing wrong with them, so the sentence that comes
// back shows which check runs first.
TEST(LiveConsole, ArmingRefusalsAndTheirOrder) {
  ArtNetCapture capture;
  TestBooth booth(sampleBooth({{"PELLORA_ARTNET_PORT", std::to_string(capture.port())}}));
  const std::string admin = setUpAdmin(booth);
  const std::string editor = createUserAndSignIn(booth, admin, "editor1", "editor");

  // The booth has no route at this point, yet a wrong "armed" or "transport" is reported before
  // the missing route. A transport given as null is refused, while one left out means Ethernet, as
  // the Art-Net sentence shows.
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // Without a route yet.
  for (const Case& refused : std::vector<Case>{
           {R"({"armed":"true"})", 400, "Invalid output setting."},
           {R"({})", 400, "Invalid output setting."},
           {R"({"armed":true,"transport":"dmx"})", 400, "Choose Ethernet or USB output."},
           {R"({"armed":true,"transport":null})", 400, "Choose Ethernet or USB output."},
           {R"({"armed":true})", 400, "Configure an Art-Net route or a pixel controller."},
           {R"({"armed":true,"transport":"usb"})", 400,
            "Save a USB port and universe in Settings → USB output first."},
       }) {
    Response response = post(booth, "/api/output", refused.body, admin);
    EXPECT_EQ(response.status, refused.status) << refused.body;
    EXPECT_EQ(response.error(), refused.error) << refused.body;
  }
  // An administrator sending this same body just got 400 for the missing route. The editor gets
  // 403, so the role is checked before the configuration.
  EXPECT_EQ(post(booth, "/api/output", R"({"armed":true})", editor).status, 403);

  routeUniverseTwo(booth, admin);
  ASSERT_EQ(post(booth, "/api/output", R"({"armed":true})", admin).status, 200);
  // Arming the armed transport again changes nothing.
  EXPECT_EQ(post(booth, "/api/output", R"({"armed":true,"transport":"ethernet"})", admin).status, 200);
  // USB has no saved port here either, but the clash with the armed output is answered first: 409,
  // not the 400 seen above.
  Response other = post(booth, "/api/output", R"({"armed":true,"transport":"usb"})", admin);
  EXPECT_EQ(other.status, 409);
  EXPECT_EQ(other.error(), "Disarm the current output before switching between Ethernet and USB.");

  // While armed the patch and routes stay as they are; a rename is still saved.
  json::Value state = stateOf(booth, admin);
  json::Value moved = state.at("show");
  moved.at("fixtures").as_array()[0].as_object()["address"] = 200;
  // Both saves in this part send the same revision. The rename below can succeed only because this
  // refused save leaves the revision as it was.
  Response refusedSave = put(booth, "/api/show", saveBody(revisionOf(state), moved), admin);
  EXPECT_EQ(refusedSave.status, 400);
  EXPECT_EQ(refusedSave.error(), "Disarm output before editing the patch, profiles or output settings.");
  json::Value renamed = state.at("show");
  renamed.at("scenes").as_array()[0].as_object()["name"] = "Walk In Early";
  EXPECT_EQ(put(booth, "/api/show", saveBody(revisionOf(state), renamed), admin).status, 200);

  // The transport name counts only when arming: disarming with "usb" disarms Ethernet.
  Response disarmed = post(booth, "/api/output", R"({"armed":false,"transport":"usb"})", admin);
  ASSERT_EQ(disarmed.status, 200) << disarmed.body;
  // The transport is null while nothing is armed.
  EXPECT_TRUE(disarmed.json().at("output").at("transport").is_null());
  capture.collect(100ms);
  // The 100 ms before this take up frames still queued from before the disarm. At 30 frames a
  // second, output that was still running would put about nine packets into this window.
  EXPECT_TRUE(capture.collect(300ms).empty());
}

// Follows control through its whole course: nobody holds it, A gets it by acting, B takes it over,
// and B's sign-out frees it. Both streams are opened first, so that they see each change.
TEST(LiveConsole, LiveControlMovesBetweenDevicesAndStreamsFollow) {
  TestBooth booth(sampleBooth());
  const std::string a = setUpAdmin(booth);
  const std::string b = createUserAndSignIn(booth, a, "editor1", "editor");
  const std::string operatorB = createUserAndSignIn(booth, a, "operator1", "operator");

  EventStreamClient streamA(booth, a);
  EventStreamClient streamB(booth, b);
  ASSERT_EQ(streamA.status(), 200);
  EXPECT_EQ(streamA.header("Content-Type"), "text/event-stream");
  EXPECT_EQ(streamA.header("Cache-Control"), "no-cache, no-store");
  EXPECT_EQ(streamA.header("X-Accel-Buffering"), "no");
  // The opening event carries the full state, and the keys below are what a page needs to draw
  // itself without a further request.
  auto first = streamA.next();
  ASSERT_TRUE(first);
  for (const char* key : {"show", "revision", "playback", "liveController", "livePublicationError", "output",
                          "triggerEnabled", "installed", "liveGrid"}) {
    EXPECT_TRUE(first->as_object().contains(key)) << key;
  }
  EXPECT_TRUE(first->at("liveController").is_null());
  ASSERT_TRUE(streamB.next());

  // With nobody in control, the first accepted action takes it.
  ASSERT_EQ(post(booth, "/api/control", R"({"type":"blackout","value":true})", a).status, 200);
  // Control belongs to a device, not to a user name, so the events are compared with the device
  // ids that the session reports.
  const std::string deviceA = deviceIdOf(booth, a);
  const std::string deviceB = deviceIdOf(booth, b);
  auto update =
      streamB.nextWhere([](const json::Value& event) { return !event.at("liveController").is_null(); });
  ASSERT_TRUE(update);
  EXPECT_EQ(update->at("liveController").as_string(), deviceA);
  EXPECT_FALSE(update->as_object().contains("show"));  // a state update, not the full state

  // Only the first action takes control by itself. Once A holds it, the same kind of action from B
  // is a conflict.
  Response refused = post(booth, "/api/control", R"({"type":"master","value":40})", b);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.error(), "Another device has Live control. Choose Take Control to continue.");
  // A release that names an audition is answered without a change.
  Response release = post(booth, "/api/control", R"({"type":"release","token":"audition-1"})", b);
  EXPECT_EQ(release.status, 200) << release.body;

  // An operator may fire, set master and blackout, but not audition or release.
  Response audition = post(booth, "/api/control", R"({"type":"release"})", operatorB);
  // The refusal is 403 rather than the 409 that B's master got, so the role is judged before the
  // question of who holds control.
  EXPECT_EQ(audition.status, 403);
  EXPECT_EQ(audition.error(), "An editor or administrator is required.");

  // Taking control is a request of its own and succeeds although A still holds it; A is not asked.
  ASSERT_EQ(post(booth, "/api/live-control", "", b).status, 200);
  for (EventStreamClient* stream : {&streamA, &streamB}) {
    // The holder may be null in some events, so the type is checked before the string is read.
    auto moved = stream->nextWhere([&](const json::Value& event) {
      return event.at("liveController").is_string() && event.at("liveController").as_string() == deviceB;
    });
    EXPECT_TRUE(moved);
  }
  // Control has moved and is not shared: A, who could act freely before, now gets the conflict.
  EXPECT_EQ(post(booth, "/api/control", R"({"type":"master","value":40})", a).status, 409);

  // Signing out the holder: the next update says nobody holds control.
  ASSERT_EQ(post(booth, "/api/logout", "", b).status, 200);
  // Stream A has already been read past the takeover, so the null matched here comes from the
  // sign-out and not from the time before anyone had control.
  auto cleared =
      streamA.nextWhere([](const json::Value& event) { return event.at("liveController").is_null(); });
  EXPECT_TRUE(cleared);
  // And B's stream, no longer signed in, is ended at the next broadcast.
  EXPECT_TRUE(streamB.endsWithin(3s));
}

// Two editors work from the same copy of the show. The first save raises the revision by one, and
// the second editor's saves then carry an old number.
TEST(LiveConsole, SavesCarryTheRevisionAndEveryStreamGetsTheFullState) {
  TestBooth booth(sampleBooth());
  const std::string admin = setUpAdmin(booth);
  const std::string first = createUserAndSignIn(booth, admin, "editor1", "editor");
  const std::string second = createUserAndSignIn(booth, admin, "editor2", "editor");
  EventStreamClient stream(booth, admin);
  // Takes the opening full state off the stream. It contains "show" as well, so the search further
  // down would otherwise match it and find the old revision.
  ASSERT_TRUE(stream.next());

  json::Value state = stateOf(booth, first);
  const std::int64_t revision = revisionOf(state);
  json::Value show = state.at("show");
  show.at("scenes").as_array()[0].as_object()["name"] = "Walk In Early";
  Response saved = put(booth, "/api/show", saveBody(revision, show), first);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(revisionOf(saved.json()), revision + 1);
  // A saved show is sent out as a full state, unlike the smaller updates that follow a control
  // action.
  auto full = stream.nextWhere([](const json::Value& event) { return event.as_object().contains("show"); });
  ASSERT_TRUE(full);
  EXPECT_EQ(revisionOf(*full), revision + 1);
  EXPECT_EQ(full->at("show").at("scenes").at(0).at("name").as_string(), "Walk In Early");

  // The content sent here is the unedited show, so the old revision is the only reason left to
  // refuse it.
  Response stale = put(booth, "/api/show", saveBody(revision, state.at("show")), second);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.error(), "Someone updated the show. Reload it and try again.");

  // Role checks come before the revision: an editor moving a fixture with a stale revision.
  json::Value patched = state.at("show");
  patched.at("fixtures").as_array()[0].as_object()["address"] = 200;
  // This request is wrong twice, with a stale revision and a change that an editor may not make.
  // 403 instead of 409 shows which check comes first.
  Response patchByEditor = put(booth, "/api/show", saveBody(revision, patched), second);
  EXPECT_EQ(patchByEditor.status, 403);
  EXPECT_EQ(patchByEditor.error(), "A Senior Editor or administrator must change the patch or map.");

  // The saved record is what the next start reads.
  json::Value record = state::readState(booth.dataDir() / "show.json", nullptr);
  // Still just one above the start, so neither of the refused saves reached the file.
  EXPECT_EQ(revisionOf(record), revision + 1);
}

// JavaScript reads 1e400 as Infinity, which JSON cannot express. The number is put into the
// request text by hand because a double could not carry that spelling through json::Value.
TEST(LiveConsole, ANumberJavaScriptReadsAsInfinityIsNeverStored) {
  TestBooth booth(sampleBooth());
  const std::string admin = setUpAdmin(booth);
  json::Value state = stateOf(booth, admin);
  std::string text = saveBody(revisionOf(state), state.at("show"));
  // The first scene's fade, spelled as a number too large for a double.
  const std::string fade = R"("fade":3,)";
  // If the sample show's fade ever changes, the test stops here with a clear failure; replace()
  // would throw on a position of npos.
  ASSERT_NE(text.find(fade), std::string::npos);
  text.replace(text.find(fade), fade.size(), R"("fade":1e400,)");
  Response refused = put(booth, "/api/show", text, admin);
  EXPECT_EQ(refused.status, 400) << refused.body;
  // A booth that has only its sample show has no show.json until a save is accepted, so the file's
  // absence proves that nothing was written.
  EXPECT_FALSE(std::filesystem::exists(booth.dataDir() / "show.json"));
}

// Restoring replaces the booth's show and keeps the one it replaced as the backup, so there is
// none to fetch until the first restore.
TEST(LiveConsole, BackupAndRestoreKeepThePreviousShow) {
  TestBooth booth(sampleBooth());
  const std::string admin = setUpAdmin(booth);
  Response none = get(booth, "/api/booth/backup", admin);
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.error(), "No previous booth show is saved.");

  json::Value state = stateOf(booth, admin);
  json::Value show = state.at("show");
  show.as_object()["name"] = "Restored Service";
  const std::int64_t revision = revisionOf(state);
  // Each request sends the same show and differs only in the Live order and the revision, so each
  // refusal has a single cause.
  auto restoreBody = [&](const json::Value& order, std::int64_t rev) {
    return json::stringify(json::Object{{"show", show}, {"liveOrder", order}, {"revision", rev}});
  };
  Response twice =
      post(booth, "/api/booth/restore", restoreBody(json::Array{"walk-in", "walk-in"}, revision), admin);
  // The order names one scene twice. The revision is current, so the duplicate alone is refused.
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(twice.error(), "Invalid Live layout for this show.");
  Response stale = post(booth, "/api/booth/restore", restoreBody(json::Array(), revision - 1), admin);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.error(), "The booth show changed. Review it before restoring your backup.");

  Response restored = post(booth, "/api/booth/restore", restoreBody(json::Array(), revision), admin);
  ASSERT_EQ(restored.status, 200) << restored.body;
  // One step above the starting revision: the two refused restores did not use up a number.
  EXPECT_EQ(revisionOf(restored.json()), revision + 1);
  EXPECT_EQ(restored.json().at("show").at("name").as_string(), "Restored Service");
  // The order is empty as before, but the layout's version goes up to 1, so a restore counts as a
  // layout change even when it brings no order.
  EXPECT_EQ(json::stringify(restored.json().at("liveGrid")), R"({"version":1,"order":[]})");

  Response backup = get(booth, "/api/booth/backup", admin);
  ASSERT_EQ(backup.status, 200) << backup.body;
  // The backup holds the show from before the restore, not the restored one.
  EXPECT_TRUE(json::deepEqual(backup.json().at("show"), state.at("show")));
  EXPECT_EQ(json::stringify(backup.json().at("liveOrder")), "[]");

  // A previous-show file holding a bare show reads with an empty Live order.
  state::writeState(booth.dataDir() / "previous-show.pellora.json", state.at("show"));
  // The file was written straight to disk while the booth was running, so the answer shows that
  // the backup is read from the file when it is asked for.
  Response bare = get(booth, "/api/booth/backup", admin);
  ASSERT_EQ(bare.status, 200) << bare.body;
  EXPECT_EQ(json::stringify(bare.json().at("liveOrder")), "[]");
}

// A move has two guards: the show's revision has to be current, and both scenes have to exist. A
// move that would change nothing is still answered with 200.
TEST(LiveConsole, LiveGridMovesAndStaleRevisions) {
  TestBooth booth(sampleBooth());
  const std::string admin = setUpAdmin(booth);
  const std::int64_t revision = revisionOf(stateOf(booth, admin));
  // The ids go into the JSON without escaping, so pass only plain ones such as "walk-in".
  auto move = [&](const std::string& source, const std::string& target, const std::string& where,
                  std::int64_t rev) {
    return post(booth, "/api/live-grid",
                R"({"move":{"source":")" + source + R"(","target":")" + target + R"(","position":")" + where +
                    R"("},"revision":)" + std::to_string(rev) + "}",
                admin);
  };
  // Walk In is already just before Worship: nothing changes and the version stays 0.
  Response unchanged = move("walk-in", "worship", "before", revision);
  ASSERT_EQ(unchanged.status, 200) << unchanged.body;
  // An empty order stands for the show's own scene order, which is why Walk In counts as being
  // before Worship although no order is stored.
  EXPECT_EQ(json::stringify(unchanged.json().at("liveGrid")), R"({"version":0,"order":[]})");

  Response moved = move("walk-out", "walk-in", "before", revision);
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(moved.json().at("liveGrid").at("version").as_double() + 0, 1);
  // The first real move writes the order out, with Walk Out now ahead of Walk In.
  EXPECT_EQ(moved.json().at("liveGrid").at("order").at(0).as_string(), "walk-out");
  EXPECT_EQ(revisionOf(moved.json()), revision);  // the layout is not a show change

  EXPECT_EQ(move("walk-out", "walk-in", "after", revision - 1).error(),
            "The scene grid changed. Try the move again.");
  // The revision is current here, so the missing target alone causes the refusal. It gets the same
  // sentence as a stale revision, since the scene may have been removed in the meantime.
  EXPECT_EQ(move("walk-out", "nowhere", "after", revision).error(),
            "The scene grid changed. Try the move again.");
  // Moving a scene onto itself gets a different sentence, because trying the same move again could
  // not help.
  EXPECT_EQ(post(booth, "/api/live-grid",
                 R"({"move":{"source":"a","target":"a","position":"before"},"revision":1})", admin)
                .error(),
            "Choose a scene and its destination.");
}

// The client sends back the rig value it last received. While it still matches, the answer leaves
// out the show; once it differs, the show is sent again.
TEST(LiveConsole, LivePreviewSendsTheRigOnlyWhenItChanged) {
  TestBooth booth(sampleBooth());
  const std::string admin = setUpAdmin(booth);
  Response first = get(booth, "/api/live-preview", admin);
  ASSERT_EQ(first.status, 200) << first.body;
  const std::string rig(first.json().at("rig").as_string());
  EXPECT_TRUE(first.json().as_object().contains("show"));
  EXPECT_TRUE(first.json().as_object().contains("values"));
  Response again = get(booth, "/api/live-preview?rig=" + rig, admin);
  EXPECT_FALSE(again.json().as_object().contains("show"));
  // The rig value comes back even when the show is left out, so the client has a value for its
  // next request.
  EXPECT_EQ(again.json().at("rig").as_string(), rig);

  json::Value state = stateOf(booth, admin);
  json::Value show = state.at("show");
  // A new name moves no fixture and changes no level, yet it is enough to give the rig a new
  // value.
  show.as_object()["name"] = "Evening";
  ASSERT_EQ(put(booth, "/api/show", saveBody(revisionOf(state), show), admin).status, 200);
  Response changed = get(booth, "/api/live-preview?rig=" + rig, admin);
  EXPECT_NE(changed.json().at("rig").as_string(), rig);
  EXPECT_TRUE(changed.json().as_object().contains("show"));
}

TEST(LiveConsole, LockingTheBoothEndsEveryStream) {
  TestBooth booth(sampleBooth());
  const std::string admin = setUpAdmin(booth);
  EventStreamClient stream(booth, admin);
  ASSERT_TRUE(stream.next());
  ASSERT_EQ(post(booth, "/api/lock", "", admin).status, 200);
  // The lock notice has to be the very next event, with "locked" as its only key: no show or
  // playback state goes out with it.
  auto last = stream.next();
  ASSERT_TRUE(last);
  EXPECT_EQ(json::stringify(*last), R"({"locked":true})");
  EXPECT_TRUE(stream.endsWithin(2s));
}

// Stops the booth at its busiest, armed with frames going out and two streams open, and then
// checks the exit status, the time taken, the clients, the wire and the files.
TEST(LiveConsole, SigtermWhileArmedAndStreamingEndsPromptlyAndCleanly) {
  ArtNetCapture capture;
  TestBooth booth(sampleBooth({{"PELLORA_ARTNET_PORT", std::to_string(capture.port())}}));
  const std::string admin = setUpAdmin(booth);
  routeUniverseTwo(booth, admin);
  ASSERT_EQ(post(booth, "/api/output", R"({"armed":true})", admin).status, 200);
  EventStreamClient first(booth, admin);
  EventStreamClient second(booth, admin);
  ASSERT_TRUE(first.next());
  ASSERT_TRUE(second.next());
  // Makes sure frames are really arriving before the stop; without this, the silence checked later
  // would prove nothing.
  ASSERT_FALSE(capture.collect(200ms).empty());

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(booth.stop(true), 0);
  // The clock covers the whole stop up to the process's exit, so an open stream that had to time
  // out first would break this limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_TRUE(first.endsWithin(1s));
  EXPECT_TRUE(second.endsWithin(1s));
  capture.collect(50ms);
  // The 50 ms before this clear what was already queued in the socket; anything that arrives
  // afterwards was sent by a booth that should be gone.
  EXPECT_TRUE(capture.collect(200ms).empty());
  for (const auto& entry : std::filesystem::directory_iterator(booth.dataDir())) {
    // A leftover .tmp file would mean that a write was cut off before it was finished.
    EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
  }
  // The file exists because routing the universe saved the show, and it still has to read as a
  // complete record after the stop.
  EXPECT_NO_THROW(state::readState(booth.dataDir() / "show.json", nullptr));
  // The data directory is inspected after the booth has stopped, so removing it is left to the
  // test and has to come last.
  std::filesystem::remove_all(booth.root());
}

}  // namespace
}  // namespace pellora::testing
