// Sign-in on a booth paired with a church workspace. The workspace client is not part of this build,
// so a console runs in this process with a workspace link that holds a pairing record, and the test
// talks to it over loopback TCP like any browser.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <unistd.h>

#include <future>
#include <thread>

#include "common/state_store.hpp"
#include "server/access/password_hashing.hpp"
#include "server/console.hpp"
#include "server/test_booth.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

// Runs a console inside the test process against an in-memory workspace link and drives sign-in
// over loopback HTTP. PairedConsole writes two local accounts to disk, installs the link with a
// two-member pairing record, then starts the event loop on its own thread. From then on the record
// and the console's state are changed through work posted to that loop, while requests come from
// the test's thread. The tests cover booth codes, the local recovery account, personal PINs, and
// the refusal of sign-in while a restart is pending.
constexpr const char* kSaltText = "personal-pin-salt-for-tests!";
constexpr const char* kChurchId = "8d5e2f3a-1b4c-4d6e-9f70-0a1b2c3d4e5f";

class FakeWorkspace : public server::WorkspaceLink {
 public:
  json::Value record;
  // Has to go up whenever record changes; changeRecord() does both in one step.
  std::uint64_t generation = 1;

  bool hasClient() const override { return true; }
  std::optional<std::string> pairingError() const override { return std::nullopt; }
  // The pointer leads into this object, so edits to record show through it, and it is valid only
  // as long as the link lives. A null record reads as having no pairing record.
  const json::Value* pairingRecord() const override { return record.is_null() ? nullptr : &record; }
  bool pairedWithThisWorkspace() const override { return true; }
  std::uint64_t pairingGeneration() const override { return generation; }
  std::optional<std::string> lastSyncError() const override { return std::nullopt; }
  bool registrationInProgress() const override { return false; }
  std::string personalPinSaltText() const override { return kSaltText; }
};

// The two optionals decide which ways of signing in the member has. A missing booth code is
// written as explicit nulls, while a missing PIN leaves pinHash out of the object altogether.
json::Object member(const std::string& id, const std::string& username, const std::string& role,
                    const std::optional<std::string>& boothCode, const std::optional<std::string>& pin) {
  json::Object object;
  object["id"] = id;
  object["name"] = "Member " + username;
  object["username"] = username;
  object["role"] = role;
  object["email"] = username + "@church.example";
  if (boothCode) {
    server::PasswordHash code = server::hashPasswordNow(*boothCode);
    object["salt"] = code.salt;
    object["hash"] = code.hash;
  } else {
    object["salt"] = nullptr;
    object["hash"] = nullptr;
  }
  if (pin) {
    // Unlike booth codes, which are stored with a salt of their own, all PINs share one salt: the
    // salt text followed directly by the church id. A PIN sign-in sends no username, so the hash
    // cannot depend on whose PIN it is.
    object["pinHash"] = server::scryptHex(*pin, std::string(kSaltText) + kChurchId);
  }
  return object;
}

json::Value pairingRecord() {
  json::Object church;
  // Must stay the id that member() salts the PIN hashes with.
  church["id"] = kChurchId;
  church["name"] = "Grace Chapel";
  json::Object access;
  access["mode"] = "users";
  json::Object record;
  record["origin"] = "https://workspace.example";
  record["key"] = std::string(64, 'c');
  record["church"] = church;
  // member1 has both a booth code and a PIN, member2 only a PIN, so the tests can tell the two
  // apart.
  record["members"] = json::Array{
      member("11111111-1111-4111-8111-111111111111", "member1", "editor", "abcd1234", "4321"),
      member("22222222-2222-4222-8222-222222222222", "member2", "operator", std::nullopt, "8765"),
  };
  record["operatorAccess"] = access;
  record["syncedAt"] = "2024-05-01T10:00:00.000Z";
  // Names the local admin account that PairedConsole writes to accounts.json.
  record["recoveryUsername"] = "admin1";
  return record;
}

// A console on its own loop thread, paired through the fake link, with two local accounts.
class PairedConsole {
 public:
  // The order matters: the accounts are on disk before the console is constructed, and the link is
  // in place and the port open before the loop thread starts, so none of this setup runs alongside
  // a handler.
  PairedConsole() {
    server::ConsoleConfig config;
    config.host = "127.0.0.1";
    // Port 0 lets the system pick a free port; listen() reports the real one below.
    config.port = 0;
    config.dataDir = root_ / "data";
    config.publicDir = root_ / "public";
    server::Account admin{"admin1", "Admin", "admin", false, server::hashPasswordNow("secret12")};
    server::Account editor{"editor1", "Editor", "editor", false, server::hashPasswordNow("password1")};
    state::writeState(config.dataDir / "accounts.json", server::accountsToJson({admin, editor}));

    console_ = std::make_unique<server::Console>(io_, config, std::cerr);
    auto link = std::make_unique<FakeWorkspace>();
    link->record = pairingRecord();
    // Kept before ownership moves into the console's state, so the record can still be reached
    // afterwards.
    workspace_ = link.get();
    console_->state().workspace = std::move(link);
    port_ = console_->listen().port();
    thread_ = std::thread([this] { io_.run(); });
  }

  ~PairedConsole() {
    // Closing is posted because the loop thread is using the console. The join then waits until
    // run() has no work left, and only after that is the console destroyed, so no handler can
    // outlive it.
    boost::asio::post(io_, [this] { console_->close(); });
    thread_.join();
    console_.reset();
  }

  std::uint16_t port() const { return port_; }

  // Changes the pairing record on the console's own thread, as a member-list sync would.
  void changeRecord(const std::function<void(json::Value&)>& change) {
    std::promise<void> done;
    boost::asio::post(io_, [&] {
      change(workspace_->record);
      // Raised in the same handler as the edit, so no request handled on the loop sees the new
      // record with the old generation.
      ++workspace_->generation;
      done.set_value();
    });
    done.get_future().wait();
  }

  // Runs a change of the console's state on its own thread.
  void onLoop(const std::function<void(server::ConsoleState&)>& change) {
    // Waiting keeps the captured references alive and makes the change visible to the next
    // request. Called from the loop thread itself, this would block forever, because the posted
    // work could not run.
    std::promise<void> done;
    boost::asio::post(io_, [&] {
      change(console_->state());
      done.set_value();
    });
    done.get_future().wait();
  }

  // The default source stands for the booth computer itself; tests pass kOtherComputer to act as
  // another device.
  Response post(const std::string& path, const std::string& body, const std::string& cookie = "",
                const std::string& source = "127.0.0.1") {
    return call(port_, Call{"POST", path, {}, body, cookie, source});
  }
  Response get(const std::string& path, const std::string& cookie = "",
               const std::string& source = "127.0.0.1") {
    return call(port_, Call{"GET", path, {}, std::nullopt, cookie, source});
  }

 private:
  // Members are destroyed in reverse order, so the folder and the io_context both outlive the
  // console that uses them.
  testing::TempFolder root_;
  boost::asio::io_context io_;
  std::unique_ptr<server::Console> console_;
  FakeWorkspace* workspace_ = nullptr;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// The session route also answers visitors who are not signed in, with a null user, so the status
// alone would not tell.
bool signedIn(PairedConsole& console, const std::string& cookie, const std::string& source = "127.0.0.1") {
  return !console.get("/api/session", cookie, source).json().at("user").is_null();
}

TEST(PairedSignIn, MembersSignInWithTheirBoothCodeTypedAnyWay) {
  PairedConsole console;
  Response session = console.get("/api/session");
  EXPECT_EQ(json::stringify(session.json().at("paired")), "true");
  EXPECT_EQ(json::stringify(session.json().at("setup")), "false");

  // The stored code is abcd1234. Capitals, hyphens and the space in AB-CD 12-34 must not count.
  Response typed =
      console.post("/api/login", R"({"username":"member1","password":"AB-CD 12-34"})", "", kOtherComputer);
  ASSERT_EQ(typed.status, 200) << typed.body;
  EXPECT_EQ(json::stringify(typed.json().at("user").at("role")), R"("editor")");
  EXPECT_TRUE(signedIn(console, typed.sessionCookie(), kOtherComputer));
  // The email address works in place of the username, again whatever its case.
  EXPECT_EQ(
      console.post("/api/login", R"({"username":"MEMBER1@church.example","password":"abcd1234"})").status,
      200);
  // One wrong character is still refused, so the tolerance covers only how a code is typed.
  EXPECT_EQ(console.post("/api/login", R"({"username":"member1","password":"abcd1235"})").status, 401);

  // A member whose role changes in the workspace is signed out by the next member list.
  console.changeRecord([](json::Value& record) {
    // Entry 0 is member1, the editor who signed in above. The booth code stays as it was, so the
    // session cannot be lost over that.
    record.as_object()["members"].as_array()[0].as_object()["role"] = "operator";
  });
  EXPECT_FALSE(signedIn(console, typed.sessionCookie(), kOtherComputer));
}

TEST(PairedSignIn, OnlyTheRecoveryAdministratorOnTheBoothComputerUsesALocalAccount) {
  PairedConsole console;
  // The password is right and the request comes from the booth computer, so the refusal is about
  // which account it is.
  EXPECT_EQ(console.post("/api/login", R"({"username":"editor1","password":"password1"})").status, 401);
  // The same credentials succeed just below; only the source differs.
  EXPECT_EQ(
      console.post("/api/login", R"({"username":"admin1","password":"secret12"})", "", kOtherComputer).status,
      401);
  Response recovery = console.post("/api/login", R"({"username":"admin1","password":"secret12"})");
  ASSERT_EQ(recovery.status, 200);
  std::string admin = recovery.sessionCookie();
  // The same session is no user when it is used from another computer.
  EXPECT_FALSE(signedIn(console, admin, kOtherComputer));

  Response users = console.get("/api/users", admin);
  ASSERT_EQ(users.status, 200);
  // Comparing the whole text also proves that no salt or hash is sent and that the local accounts
  // are not listed. member2's null hash turns into hasBoothCode false.
  EXPECT_EQ(
      json::stringify(users.json().at("users")),
      R"([{"username":"member1","name":"Member member1","role":"editor","email":"member1@church.example",)"
      R"("hasBoothCode":true,"hasBoothPin":true},{"username":"member2","name":"Member member2","role":"operator",)"
      R"("email":"member2@church.example","hasBoothCode":false,"hasBoothPin":true}])");
  EXPECT_EQ(
      json::stringify(users.json().at("directory")),
      R"({"church":"Grace Chapel","origin":"https://workspace.example","syncedAt":"2024-05-01T10:00:00.000Z",)"
      R"("error":null})");

  // Sent with the administrator's session, so the 409 comes from the pairing and not from missing
  // rights.
  Response create = console.post("/api/users", R"({"username":"newone","name":"N","role":"editor"})", admin);
  EXPECT_EQ(create.status, 409);
  EXPECT_EQ(create.error(), "Manage paired booth users in the church workspace.");
  Response access =
      call(console.port(), Call{"PUT", "/api/operator-access", {}, R"({"mode":"open"})", admin});
  EXPECT_EQ(access.error(), "Manage operator access in the church workspace.");
  EXPECT_EQ(console.post("/api/setup", R"({"username":"x","name":"x","password":"password1"})").error(),
            "First-time setup runs on the console computer.");
}

TEST(PairedSignIn, PersonalPins) {
  PairedConsole console;
  // 4321 is member1's real PIN, so the 403 depends on the source and not on the PIN.
  Response elsewhere = console.post("/api/personal-pin-login", R"({"pin":"4321"})", "", kOtherComputer);
  EXPECT_EQ(elsewhere.status, 403);
  EXPECT_EQ(elsewhere.error(), "Use your personal PIN on the paired booth computer.");

  Response wrong = console.post("/api/personal-pin-login", R"({"pin":"0000"})");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.error(), "That personal PIN is incorrect.");

  // No username is sent: the PIN alone must lead to member2, who has no booth code.
  Response pin = console.post("/api/personal-pin-login", R"({"pin":"8765"})");
  ASSERT_EQ(pin.status, 200) << pin.body;
  EXPECT_EQ(json::stringify(pin.json().at("user").at("username")), R"("member2")");
  EXPECT_TRUE(signedIn(console, pin.sessionCookie()));
  EXPECT_FALSE(signedIn(console, pin.sessionCookie(), kOtherComputer));

  // Only one personal PIN is checked at a time, from every device together.
  Connection first(console.port());
  Connection second(console.port());
  std::string request =
      requestText(Call{"POST", "/api/personal-pin-login", {}, R"({"pin":"1111"})"}, console.port());
  first.send(request);
  // Gives the first request time to start its PIN check. The second has to arrive while that check
  // is still running, so the pause must stay shorter than one check.
  std::this_thread::sleep_for(10ms);
  second.send(request);
  auto secondReply = second.read();
  auto firstReply = first.read();
  ASSERT_TRUE(firstReply && secondReply);
  EXPECT_EQ(firstReply->status, 401);
  // 429 shows the second PIN was turned away for its timing; had it been checked, it would have
  // got 401 like the first.
  EXPECT_EQ(secondReply->status, 429);
  EXPECT_EQ(secondReply->error(), "Wait before trying another personal PIN.");
}

TEST(PairedSignIn, WhileRestartingForAnUpdateOnlyReadingIsAnswered) {
  PairedConsole console;
  console.onLoop([](server::ConsoleState& state) { state.restartingForUpdate = true; });
  EXPECT_EQ(console.get("/api/health").status, 200);
  EXPECT_EQ(console.get("/api/session").status, 200);
  // These credentials are accepted in the recovery test, so the 503 can only come from the restart
  // flag.
  Response login = console.post("/api/login", R"({"username":"admin1","password":"secret12"})");
  EXPECT_EQ(login.status, 503);
  EXPECT_EQ(login.error(), "The booth is restarting to install an update.");
}

}  // namespace
}  // namespace pellora::testing
