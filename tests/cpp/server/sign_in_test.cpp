// Users, roles, sessions and PINs through a real booth process.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "common/state_store.hpp"
#include "server/test_booth.hpp"

namespace pellora::testing {
namespace {

// A missing member and one that is not text both come back as empty text, so a wrong reply shows
// up as a failed comparison. Where empty text would itself be acceptable, use at() or if_contains
// instead.
std::string field(const json::Value& object, std::string_view key) {
  const json::Value* value = json::member(object, key);
  return value != nullptr && value->is_string() ? std::string(value->as_string()) : std::string();
}

// A file that cannot be opened also reads as empty text. A check that some text is absent
// therefore needs another check that the file was written.
std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Setup needs both a caller on the booth computer and a booth without accounts. The refused
// requests come first because the one success closes setup for the rest of the test.
TEST(SignIn, FirstTimeSetupOnTheBoothComputer) {
  TestBooth booth;
  // The blanks and the capital letter in the username are deliberate: the account must come out as
  // "admin1".
  const std::string body = R"({"username":" Admin1 ","name":"Admin","password":"secret12"})";

  Response fromElsewhere = post(booth, "/api/setup", body, "", kOtherComputer);
  EXPECT_EQ(fromElsewhere.status, 403);
  EXPECT_EQ(fromElsewhere.error(), "First-time setup runs on the console computer.");
  // A proxy on the booth computer does not make a request local.
  Response proxied = call(booth, Call{"POST", "/api/setup", {{"X-Forwarded-For", "10.0.0.9"}}, body});
  EXPECT_EQ(proxied.status, 403);
  // Neither refusal may leave an accounts file behind.
  EXPECT_FALSE(std::filesystem::exists(booth.dataDir() / "accounts.json"));

  // The full body fixes the key names and their order. "setup" depends on the caller as well as on
  // the booth: with no account yet, it is true here and false for the other computer below.
  Response session = get(booth, "/api/session");
  EXPECT_EQ(session.body, R"({"mode":"lan","locked":false,"canSignOut":false,"paired":false,)"
                          R"("operatorMode":"users","setup":true,"canRegister":false,"user":null})");
  EXPECT_EQ(json::stringify(get(booth, "/api/session", "", kOtherComputer).json().at("setup")), "false");

  Response setup = post(booth, "/api/setup", body);
  ASSERT_EQ(setup.status, 200) << setup.body;
  auto cookies = setup.headerValues("Set-Cookie");
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      cookies[0],
      std::regex("pellora_session=[0-9a-f]{64}; Path=/; HttpOnly; SameSite=Strict; Max-Age=43200")))
      << cookies[0];
  json::Value user = setup.json().at("user");
  EXPECT_EQ(field(user, "username"), "admin1");
  EXPECT_EQ(field(user, "name"), "Admin");
  EXPECT_EQ(field(user, "role"), "admin");
  // This is the form of a random UUID: version digit 4 opens the third group, and 8, 9, a or b
  // opens the fourth.
  EXPECT_TRUE(
      std::regex_match(field(user, "deviceId"),
                       std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));

  // The stored hash is plain scrypt of the password with the salt's hex text as salt.
  json::Value accounts = state::readState(booth.dataDir() / "accounts.json", nullptr);
  // These assertions stop the test before the first element is read from a value that is not a
  // list or is empty.
  ASSERT_TRUE(accounts.is_array());
  ASSERT_EQ(accounts.as_array().size(), 1u);
  const json::Value& account = accounts.as_array()[0];
  EXPECT_EQ(field(account, "username"), "admin1");
  std::string salt = field(account, "salt");
  // 32 hex digits are 16 bytes, but the text itself is the salt. Checking the form first also
  // ensures that only hex digits are pasted into the shell command.
  ASSERT_TRUE(std::regex_match(salt, std::regex("[0-9a-f]{32}")));
  // Python computes the hash independently of the server. These parameters need 128 × 16384 × 8
  // bytes, or 16 MiB, below the 64 MiB limit given, and the 64-byte result prints as 128 hex
  // digits.
  std::string independent =
      runCommand("python3 -c \"import hashlib; print(hashlib.scrypt(b'secret12', salt=b'" + salt +
                 "', n=16384, r=8, p=1, maxmem=64*1024*1024, dklen=64).hex())\"");
  // The added line break is the one Python's print puts after the hash.
  EXPECT_EQ(independent, field(account, "hash") + "\n");
  EXPECT_EQ(fileText(booth.dataDir() / "accounts.json").find("secret12"), std::string::npos);
  // Only the owner may read and write the file. The mask leaves special bits such as set-user-ID
  // out of the comparison.
  EXPECT_EQ(
      std::filesystem::status(booth.dataDir() / "accounts.json").permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The caller is still local, so this refusal comes from the existing account, though the message
  // is the same.
  Response again = post(booth, "/api/setup", body);
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(again.error(), "First-time setup runs on the console computer.");

  Response signedIn = get(booth, "/api/session", setup.sessionCookie());
  EXPECT_EQ(field(signedIn.json().at("user"), "username"), "admin1");
  EXPECT_EQ(json::stringify(signedIn.json().at("setup")), "false");
}

// Each body breaks a single rule, so the message shows which rule was applied. Lengths sit just
// outside the limits: 2 letters for a username, 65 for a name, 7 and 129 for a password. A name of
// blanks counts as empty, and a password sent as a number is refused even though it has eight
// digits.
TEST(SignIn, SetupAppliesTheAccountRules) {
  TestBooth booth;
  struct Case {
    std::string body;
    const char* error;
  };
  const Case cases[] = {
      {R"({"username":"ab","name":"A","password":"secret12"})",
       "Usernames need 3–32 letters, numbers, dots, underscores or dashes."},
      {R"({"username":"_admin","name":"A","password":"secret12"})",
       "Usernames need 3–32 letters, numbers, dots, underscores or dashes."},
      {R"({"username":"admin","name":"   ","password":"secret12"})",
       "Enter a name of 64 characters or fewer."},
      {R"({"username":"admin","name":")" + std::string(65, 'n') + R"(","password":"secret12"})",
       "Enter a name of 64 characters or fewer."},
      {R"({"username":"admin","name":"A","password":"secret1"})", "Use a password of 8–128 characters."},
      {R"({"username":"admin","name":"A","password":")" + std::string(129, 'p') + R"("})",
       "Use a password of 8–128 characters."},
      {R"({"username":"admin","name":"A","password":12345678})", "Use a password of 8–128 characters."},
  };
  // All cases share one booth, which works only because a refused setup creates no account; after
  // a successful one, the next case would get 403 instead of 400.
  for (const auto& test : cases) {
    Response response = post(booth, "/api/setup", test.body);
    EXPECT_EQ(response.status, 400) << test.body;
    EXPECT_EQ(response.error(), test.error) << test.body;
  }
  EXPECT_FALSE(std::filesystem::exists(booth.dataDir() / "accounts.json"));
}

TEST(SignIn, PasswordSignInAndSignOut) {
  TestBooth booth;
  setUpAdmin(booth);
  Response wrong = post(booth, "/api/login", R"({"username":"admin1","password":"secret13"})");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.error(), "That username or password is incorrect.");
  // An unknown user gets the same text as a wrong password, so the reply does not tell whether the
  // account exists.
  Response unknown = post(booth, "/api/login", R"({"username":"nobody","password":"secret12"})");
  EXPECT_EQ(unknown.error(), "That username or password is incorrect.");

  // Sign-in trims and lower-cases the username just as setup does.
  Response signedIn = post(booth, "/api/login", R"({"username":"  ADMIN1 ","password":"secret12"})");
  ASSERT_EQ(signedIn.status, 200);
  std::string cookie = signedIn.sessionCookie();
  EXPECT_EQ(get(booth, "/api/users", cookie).status, 200);

  Response out = post(booth, "/api/logout", "", cookie);
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.body, R"({"ok":true})");
  EXPECT_EQ(out.header("Set-Cookie"), "pellora_session=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
  // The old cookie is sent again on purpose: the session has ended on the server, whether or not
  // the browser drops its cookie.
  EXPECT_EQ(get(booth, "/api/users", cookie).status, 401);

  // A new sign-in from the same browser replaces its session.
  std::string first =
      post(booth, "/api/login", R"({"username":"admin1","password":"secret12"})").sessionCookie();
  // Sending the first cookie along with the sign-in is what ties the new session to the old one
  // and ends it.
  std::string second =
      post(booth, "/api/login", R"({"username":"admin1","password":"secret12"})", first).sessionCookie();
  EXPECT_NE(first, second);
  EXPECT_EQ(get(booth, "/api/users", first).status, 401);
  EXPECT_EQ(get(booth, "/api/users", second).status, 200);
}

TEST(SignIn, NinthFailureWithinAMinuteIsThrottledPerAddress) {
  TestBooth booth;
  setUpAdmin(booth);
  const std::string wrong = R"({"username":"admin1","password":"not-the-one"})";
  const std::string right = R"({"username":"admin1","password":"secret12"})";
  for (int attempt = 1; attempt <= 8; ++attempt) {
    EXPECT_EQ(post(booth, "/api/login", wrong).status, 401) << attempt;
  }
  // The password is right this time, so 429 shows that a full count refuses the attempt whatever
  // its password.
  Response ninth = post(booth, "/api/login", right);
  EXPECT_EQ(ninth.status, 429);
  EXPECT_EQ(ninth.error(), "Wait one minute before trying to sign in again.");

  // Another computer is not held back.
  EXPECT_EQ(post(booth, "/api/login", right, "", kOtherComputer).status, 200);
  // The operator door has its own count.
  EXPECT_EQ(post(booth, "/api/operator-login", "{}").error(),
            "Sign in with an individual account on this booth.");
}

// Seven failures leave one place free. If success did not clear them, the first failure afterwards
// would be the eighth and the second would already get 429; instead eight more are checked before
// the limit applies.
TEST(SignIn, SuccessClearsTheFailureCount) {
  TestBooth booth;
  setUpAdmin(booth);
  const std::string wrong = R"({"username":"admin1","password":"not-the-one"})";
  for (int attempt = 0; attempt < 7; ++attempt) {
    post(booth, "/api/login", wrong);
  }
  EXPECT_EQ(post(booth, "/api/login", R"({"username":"admin1","password":"secret12"})").status, 200);
  for (int attempt = 0; attempt < 8; ++attempt) {
    EXPECT_EQ(post(booth, "/api/login", wrong).status, 401) << attempt;
  }
  // This holds only while the window opened by the first failure after the success is still
  // running, so the loop must finish within a minute.
  EXPECT_EQ(post(booth, "/api/login", wrong).status, 429);
}

TEST(SignIn, AParallelBurstCannotSlipPastTheThrottle) {
  TestBooth booth;
  setUpAdmin(booth);
  std::vector<std::unique_ptr<Connection>> burst;
  // Every request is sent before any reply is read, so attempts overlap instead of waiting for
  // each other's verdicts.
  for (int i = 0; i < 12; ++i) {
    burst.push_back(std::make_unique<Connection>(booth.port()));
    burst.back()->send(requestText(
        Call{"POST", "/api/login", {}, R"({"username":"admin1","password":"wrong-one"})"}, booth.port()));
  }
  int refused = 0;
  int checked = 0;
  for (auto& connection : burst) {
    auto reply = connection->read(30s);
    // A missing reply ends the test here, before it is dereferenced below.
    ASSERT_TRUE(reply);
    // Each comparison adds 1 or 0, so the two sums sort the replies by status.
    refused += reply->status == 429;
    checked += reply->status == 401;
  }
  // Eight attempts take the places and the other four are refused, whichever connection arrives
  // first. Counting only finished failures would let more than eight through while the first
  // checks were still running.
  EXPECT_EQ(checked, 8);
  EXPECT_EQ(refused, 4);
}

TEST(SignIn, RolesUsersAndAccountEdits) {
  TestBooth booth;
  std::string admin = setUpAdmin(booth);
  std::string editor = createUserAndSignIn(booth, admin, "editor.one", "editor");

  Response taken =
      post(booth, "/api/users",
           R"({"username":"editor.one","name":"E","role":"editor","password":"password1"})", admin);
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.error(), "That username is taken.");
  // The other fields are valid, so the unknown role alone causes the refusal.
  EXPECT_EQ(post(booth, "/api/users",
                 R"({"username":"x.y.z","name":"E","role":"boss","password":"password1"})", admin)
                .error(),
            "Choose a user role.");
  // The one-letter password would be refused too, but the reply is about permission: the caller's
  // role is checked before the account's fields.
  EXPECT_EQ(
      post(booth, "/api/users", R"({"username":"someone","name":"E","role":"editor","password":"p"})", editor)
          .error(),
      "An administrator is required.");

  Response list = get(booth, "/api/users", admin);
  ASSERT_EQ(list.status, 200);
  json::Value users = list.json();
  // The exact text also shows that neither salt nor hash reaches the users page.
  EXPECT_EQ(json::stringify(users.at("users")),
            R"([{"username":"admin1","name":"Admin","role":"admin","disabled":false},)"
            R"({"username":"editor.one","name":"User editor.one","role":"editor","disabled":false}])");
  EXPECT_EQ(json::stringify(users.at("directory")), "null");
  // No operator setting has been saved yet, and its version is null; the first save below in the
  // operator test has to match that.
  EXPECT_EQ(json::stringify(users.at("operatorAccess")), R"({"mode":"users","version":null})");
  EXPECT_EQ(json::stringify(users.at("pendingSync")), "false");
  EXPECT_TRUE(users.at("lanAddresses").is_array());

  // Renaming keeps the editor's session; disabling ends it at once.
  Response renamed =
      call(booth, Call{"PATCH", "/api/users/editor.one", {}, R"({"name":"Renamed","role":"editor"})", admin});
  EXPECT_EQ(renamed.status, 200);
  EXPECT_EQ(json::stringify(renamed.json()),
            R"({"user":{"username":"editor.one","name":"Renamed","role":"editor","disabled":false}})");
  // The session shows the account's current name, not the one it had at sign-in.
  EXPECT_EQ(json::stringify(get(booth, "/api/session", editor).json().at("user").at("name")), R"("Renamed")");
  Response disabled = call(booth, Call{"PATCH",
                                       "/api/users/editor.one",
                                       {},
                                       R"({"name":"Renamed","role":"editor","disabled":true})",
                                       admin});
  EXPECT_EQ(disabled.status, 200);
  EXPECT_TRUE(get(booth, "/api/session", editor).json().at("user").is_null());
  // The password is still the right one; the disabled account is what refuses it.
  EXPECT_EQ(post(booth, "/api/login", R"({"username":"editor.one","password":"password1"})").status, 401);

  // An administrator keeps their own account; the last enabled administrator stays.
  Response demoteSelf =
      call(booth, Call{"PATCH", "/api/users/admin1", {}, R"({"name":"Admin","role":"editor"})", admin});
  EXPECT_EQ(demoteSelf.status, 400);
  EXPECT_EQ(demoteSelf.error(), "Keep your own account enabled as an administrator.");
  std::string second = createUserAndSignIn(booth, admin, "admin2", "admin");
  // This demotion is allowed because admin1 remains an enabled administrator. Unlike a rename, a
  // change of role ends the account's sessions, as the next check shows.
  Response demoteOther =
      call(booth, Call{"PATCH", "/api/users/admin2", {}, R"({"name":"Two","role":"editor"})", admin});
  EXPECT_EQ(demoteOther.status, 200);
  EXPECT_TRUE(get(booth, "/api/session", second).json().at("user").is_null());
  EXPECT_EQ(
      call(booth, Call{"PATCH", "/api/users/nobody", {}, R"({"name":"N","role":"editor"})", admin}).error(),
      "User not found.");

  // A password change ends the account's sessions and takes effect.
  std::string editorAgain;
  // The account is still disabled at this point. Leaving "disabled" out of the edit enables it
  // again, which the sign-in that follows depends on.
  call(booth, Call{"PATCH", "/api/users/editor.one", {}, R"({"name":"Renamed","role":"editor"})", admin});
  editorAgain =
      post(booth, "/api/login", R"({"username":"editor.one","password":"password1"})").sessionCookie();
  // Without a real session to begin with, the null user expected after the password change would
  // prove nothing.
  ASSERT_FALSE(editorAgain.empty());
  EXPECT_EQ(call(booth, Call{"PATCH",
                             "/api/users/editor.one",
                             {},
                             R"({"name":"Renamed","role":"editor","password":"new-password"})",
                             admin})
                .status,
            200);
  EXPECT_TRUE(get(booth, "/api/session", editorAgain).json().at("user").is_null());
  EXPECT_EQ(post(booth, "/api/login", R"({"username":"editor.one","password":"new-password"})").status, 200);
}

// Each change of operator access carries the version its page was loaded with. The test moves from
// no setting to "open" and then to "pin", passing along the version returned by the first save.
TEST(SignIn, OperatorAccessAndTheSharedOperator) {
  TestBooth booth;
  std::string admin = setUpAdmin(booth);
  EXPECT_EQ(post(booth, "/api/operator-login", "{}").error(),
            "Sign in with an individual account on this booth.");

  // The current version is null, so "x" counts as a page that is out of date and nothing is saved.
  Response stale =
      call(booth, Call{"PUT", "/api/operator-access", {}, R"({"mode":"open","version":"x"})", admin});
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.error(), "Operator access changed. Reopen the users page and try again.");
  EXPECT_EQ(call(booth, Call{"PUT", "/api/operator-access", {}, R"({"mode":"everyone"})", admin}).error(),
            "Choose an operator access mode.");

  Response open =
      call(booth, Call{"PUT", "/api/operator-access", {}, R"({"mode":"open","version":null})", admin});
  ASSERT_EQ(open.status, 200) << open.body;
  // The version is kept only if the mode was really saved as "open", so the assertion below covers
  // both.
  std::string version = field(open.json(), "mode") == "open" ? field(open.json(), "version") : "";
  ASSERT_FALSE(version.empty());

  // In "open" mode a shared sign-in needs no PIN and also works from another computer.
  Response shared = post(booth, "/api/operator-login", "{}", "", kOtherComputer);
  ASSERT_EQ(shared.status, 200);
  EXPECT_EQ(json::stringify(shared.json().at("user").at("name")), R"("Shared operator")");
  // The key must be absent, not merely null: the shared operator has no account behind it.
  EXPECT_EQ(shared.json().at("user").as_object().if_contains("username"), nullptr);
  std::string operatorCookie = shared.sessionCookie();
  EXPECT_EQ(post(booth, "/api/lock", "", operatorCookie).error(),
            "Use an individual account to lock the booth.");

  // The refused PIN leaves the setting alone, so the same version is still current for the valid
  // request after it.
  Response badPin = call(booth, Call{"PUT",
                                     "/api/operator-access",
                                     {},
                                     R"({"mode":"pin","pin":"12ab","version":")" + version + R"("})",
                                     admin});
  EXPECT_EQ(badPin.error(), "Use a PIN of 4–8 digits.");
  Response pin = call(booth, Call{"PUT",
                                  "/api/operator-access",
                                  {},
                                  R"({"mode":"pin","pin":"2468","version":")" + version + R"("})",
                                  admin});
  ASSERT_EQ(pin.status, 200);
  // The new setting signs every shared operator out.
  EXPECT_TRUE(get(booth, "/api/session", operatorCookie).json().at("user").is_null());
  std::string saved = fileText(booth.dataDir() / "operator-access.json");
  // The PIN must not appear in readable form in the saved setting.
  EXPECT_EQ(saved.find("2468"), std::string::npos);

  // The wrong PIN has the right length and only digits, so it fails on comparison and not on form.
  Response wrongPin = post(booth, "/api/operator-login", R"({"pin":"1357"})");
  EXPECT_EQ(wrongPin.status, 401);
  EXPECT_EQ(wrongPin.error(), "That operator PIN is incorrect.");
  EXPECT_EQ(post(booth, "/api/operator-login", R"({"pin":"2468"})").status, 200);
}

// A lock shuts out existing sessions without deleting them, outlives the process, and is lifted by
// an individual sign-in.
TEST(SignIn, LockingTheBooth) {
  TestBooth booth;
  std::string admin = setUpAdmin(booth);
  std::string operatorCookie = createUserAndSignIn(booth, admin, "volunteer", "operator");
  // The version may be left out here, where no earlier setting has been saved.
  ASSERT_EQ(call(booth, Call{"PUT", "/api/operator-access", {}, R"({"mode":"open"})", admin}).status, 200);

  // The operator role is enough to lock the booth; no administrator is needed.
  Response locked = post(booth, "/api/lock", "", operatorCookie);
  EXPECT_EQ(locked.status, 200);
  EXPECT_EQ(locked.body, R"({"locked":true})");
  EXPECT_EQ(fileText(booth.dataDir() / "console-lock.json"), "true\n");
  // The administrator's cookie is refused while the booth is locked, yet canSignOut below is true,
  // so the server still knows that session.
  EXPECT_EQ(get(booth, "/api/users", admin).status, 401);
  json::Value session = get(booth, "/api/session", admin).json();
  EXPECT_EQ(json::stringify(session.at("locked")), "true");
  EXPECT_EQ(json::stringify(session.at("canSignOut")), "true");

  // In "open" mode the shared operator cannot unlock.
  Response shared = post(booth, "/api/operator-login", "{}");
  EXPECT_EQ(shared.status, 403);
  EXPECT_EQ(shared.error(), "Unlock the booth with an individual account or a configured operator PIN.");

  // The lock survives a restart; sessions do not.
  std::filesystem::path root = booth.root();
  booth.stop(true);
  // The second booth starts on the first one's data folder, so whatever it knows about the lock
  // was read from disk.
  TestBooth restarted(reusing(root));
  EXPECT_EQ(json::stringify(get(restarted, "/api/session").json().at("locked")), "true");

  // An individual sign-in unlocks; older sessions stay signed out.
  Response unlock = post(restarted, "/api/login", R"({"username":"admin1","password":"secret12"})");
  EXPECT_EQ(unlock.status, 200);
  EXPECT_EQ(fileText(restarted.dataDir() / "console-lock.json"), "false\n");
  EXPECT_EQ(get(restarted, "/api/users", unlock.sessionCookie()).status, 200);
  // Unlocking does not bring back the administrator's session from before the restart; only the
  // new cookie works.
  EXPECT_EQ(get(restarted, "/api/users", admin).status, 401);
}

TEST(SignIn, AFailedStateWriteIsAnInternalFailureAndChangesNothing) {
  TestBooth booth;
  // The accounts file cannot be replaced: a folder stands where it should be.
  std::filesystem::create_directories(booth.dataDir() / "accounts.json");
  Response setup = post(booth, "/api/setup", R"({"username":"admin1","name":"Admin","password":"secret12"})");
  EXPECT_EQ(setup.status, 500);
  // The caller gets a general message while details go to the error output, which must not contain
  // the password.
  EXPECT_EQ(setup.error(), "The console could not complete the request.");
  EXPECT_TRUE(setup.sessionCookie().empty());
  EXPECT_FALSE(booth.errorOutput().empty());
  EXPECT_EQ(booth.errorOutput().find("secret12"), std::string::npos);
  // Setup is still offered, so the account that could not be saved was not kept in memory either.
  EXPECT_EQ(json::stringify(get(booth, "/api/session").json().at("setup")), "true");
}

TEST(SignIn, AdministratorFromTheEnvironment) {
  // The name from the environment is lower-cased like any other, so "Chief" signs in as "chief".
  // The account exists from the start, which is why first-time setup is not offered.
  TestBooth booth(
      withEnvironment({{"PELLORA_ADMIN_PASSWORD", "bootstrap-pass"}, {"PELLORA_ADMIN_USER", "Chief"}}));
  EXPECT_EQ(post(booth, "/api/login", R"({"username":"chief","password":"bootstrap-pass"})").status, 200);
  EXPECT_EQ(get(booth, "/api/session").json().at("setup").as_bool(), false);

  // An unusable password stops the start: the process exits with status 1 and this one line is its
  // whole error output.
  auto [status, errors] = runBoothToExit({{"PELLORA_ADMIN_PASSWORD", "short"}});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(errors, "Use a password of 8–128 characters.\n");
}

TEST(SignIn, SecureCookiesBehindAnHttpsOrigin) {
  TestBooth booth(withEnvironment({{"PELLORA_ORIGIN", "https://booth.example.org/ignored/path"}}));
  // The request itself travels over plain HTTP. Secure follows the scheme of the configured
  // origin, not that of the connection.
  Response setup = call(booth, Call{"POST",
                                    "/api/setup",
                                    {{"Origin", "https://booth.example.org"}},
                                    R"({"username":"admin1","name":"Admin","password":"secret12"})"});
  ASSERT_EQ(setup.status, 200) << setup.body;
  EXPECT_TRUE(setup.header("Set-Cookie").ends_with("; Max-Age=43200; Secure"));
  // The configured origin is the only accepted Origin.
  Response local = call(
      booth, Call{"POST", "/api/logout", {{"Origin", "http://127.0.0.1:" + std::to_string(booth.port())}}});
  EXPECT_EQ(local.error(), "Use the console at its own address.");
  // The two escaped bytes are a middle dot in UTF-8. The printed address has lost the path that
  // was configured with it.
  EXPECT_NE(booth.startOutput().find("LAN console \xC2\xB7 https://booth.example.org\n"), std::string::npos)
      << booth.startOutput();
}

}  // namespace
}  // namespace pellora::testing
