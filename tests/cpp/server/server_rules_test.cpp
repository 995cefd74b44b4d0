// The server's small rules as case tables: configuration values, cookies, Host names, content types,
// throttles, booth codes and the runtime command line.
#include <gtest/gtest.h>

#include <set>

#include "server/access/sessions.hpp"
#include "server/access/sign_in_routes.hpp"
#include "server/access/throttles.hpp"
#include "server/console_config.hpp"
#include "server/http/api_router.hpp"
#include "server/http/request_body.hpp"
#include "server/http/security.hpp"
#include "server/runtime_entry.hpp"

namespace pellora::server {
namespace {

// The value decides, not the spelling: surrounding blanks, hex and exponent forms pass when they
// come to a whole number from 0 to 65535, so "1e3" is 1000 and "8.0" is 8 but "12.5" fails. Empty
// text gives 0 rather than no value, which keeps a blank setting apart from an invalid one.
TEST(ServerRules, PortValues) {
  const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
      {"4173", 4173},
      {"", 0},
      {" 80 ", 80},
      {"0", 0},
      {"65535", 65535},
      {"0x50", 80},
      {"1e3", 1000},
      {"8.0", 8},
      {"65536", std::nullopt},
      {"-1", std::nullopt},
      {"12.5", std::nullopt},
      {"abc", std::nullopt},
      {"Infinity", std::nullopt},
      {"80 80", std::nullopt},
  };
  for (const auto& [text, port] : cases) {
    // The added quotes make blank and empty inputs visible in a failure message.
    EXPECT_EQ(parsePort(text), port) << '"' << text << '"';
  }
}

// Only the scheme, the lower-cased host and a port that is not the scheme's default remain. ":80"
// goes from an http address, ":8443" stays on an https one, and paths and queries are dropped.
// Text without an http or https scheme yields no origin.
TEST(ServerRules, PublicOrigins) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://Booth.Example.org/path?q=1", "https://booth.example.org"},
      {"http://booth.local:80", "http://booth.local"},
      {"https://booth.local:8443/", "https://booth.local:8443"},
      {"http://[fe80::1]:4173", "http://[fe80::1]:4173"},
      {"booth.local", std::nullopt},
      {"ftp://booth.local", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& [text, origin] : cases) {
    EXPECT_EQ(originOf(text), origin) << text;
  }
}

// Both the whole cookie name and the value's form must match. A malformed cookie of the right name
// does not end the search, so "bad" followed by a good token still finds the token.
TEST(ServerRules, SessionCookieIsFoundOnlyInItsExactForm) {
  // 64 lowercase hex digits is the accepted form; the cases vary it by one digit more, one digit
  // fewer, and upper case.
  const std::string token(64, 'a');
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"pellora_session=" + token, token},
      {"theme=dark; pellora_session=" + token + "; other=1", token},
      {"theme=dark;pellora_session=" + token, token},
      {"xpellora_session=" + token, std::nullopt},
      {"pellora_session=" + token + "0", std::nullopt},
      {"pellora_session=" + std::string(64, 'A'), std::nullopt},
      {"pellora_session=" + std::string(63, 'a'), std::nullopt},
      {"pellora_session=bad; pellora_session=" + token, token},
      {"", std::nullopt},
  };
  for (const auto& [header, expected] : cases) {
    EXPECT_EQ(sessionTokenFromCookies(header), expected) << header;
  }
  // 43200 seconds is twelve hours. The second argument adds Secure. The sign-out cookie repeats
  // the same Path because a browser replaces a cookie only when name and path agree, and Max-Age=0
  // makes it drop the old one.
  EXPECT_EQ(sessionCookie(token, false),
            "pellora_session=" + token + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=43200");
  EXPECT_EQ(signOutCookie(true), "pellora_session=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0; Secure");
}

TEST(ServerRules, SessionsSurviveTheHandOverAsJson) {
  Session member;
  member.deviceId = "0b7e9a3c-52f4-4c1d-8a6e-2f9d1c0b7e9a";
  member.username = "member1";
  member.localBooth = true;
  // Too large for 32 bits and not a whole second, so narrowing or rounding on the way through JSON
  // would show.
  member.expires = 1700000000123;
  member.memberId = "11111111-1111-4111-8111-111111111111";
  member.churchId = "8d5e2f3a-1b4c-4d6e-9f70-0a1b2c3d4e5f";
  member.role = "editor";
  member.boothHash = std::string(128, 'a');
  member.pinHash = std::string(128, 'b');
  member.locked = true;
  Session shared;
  shared.deviceId = "d";
  shared.shared = true;
  shared.version = "v1";
  // Sessions are compared through their JSON text, so this loop covers a field once sessionToJson
  // writes it.
  for (const Session& session : {member, shared}) {
    Session back = sessionFromJson(sessionToJson(session));
    EXPECT_EQ(json::stringify(sessionToJson(back)), json::stringify(sessionToJson(session)));
  }
  // The exact text also fixes the key order and what is left out: unset text fields and an unset
  // lock are omitted, while a false localBooth and a zero expires are written.
  EXPECT_EQ(json::stringify(sessionToJson(shared)),
            R"({"deviceId":"d","localBooth":false,"expires":0,"shared":true,"version":"v1"})");
}

// The port and IPv6 brackets are removed and letters lower-cased. Anything else unusual is refused
// instead of repaired: user information, a port above 65535, a percent escape or a blank inside
// the name.
TEST(ServerRules, HostNames) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"localhost:4173", "localhost"},
      {"LOCALHOST", "localhost"},
      {"[::1]:4173", "::1"},
      {"127.0.0.1", "127.0.0.1"},
      {"user@localhost", std::nullopt},
      {"localhost:99999", std::nullopt},
      {"", std::nullopt},
      {"local%68ost", std::nullopt},
      {"a b", std::nullopt},
  };
  for (const auto& [header, name] : cases) {
    EXPECT_EQ(hostNameOf(header), name) << header;
  }
  // The booth's own addresses come from a function. IPv6 ones are listed without brackets, the
  // form hostNameOf returns.
  ConsoleNames names{"https://booth.example.org", [] {
                       return std::vector<std::string>{"192.168.1.20", "fd00::5"};
                     }};
  EXPECT_TRUE(namesThisConsole("192.168.1.20:4173", names));
  EXPECT_TRUE(namesThisConsole("[fd00::5]:4173", names));
  EXPECT_TRUE(namesThisConsole("booth.example.org", names));
  EXPECT_TRUE(namesThisConsole("localhost:4173", names));
  EXPECT_FALSE(namesThisConsole("192.168.1.21:4173", names));
  EXPECT_FALSE(namesThisConsole("attacker.example:4173", names));
  // A socket serving both IP versions reports IPv4 peers in the "::ffff:" form; reducing it lets
  // one client have one spelling.
  EXPECT_EQ(plainRemoteAddress("::ffff:127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(plainRemoteAddress("::1"), "::1");
}

// The type is compared without regard to case, up to the semicolon and ignoring blanks before it.
// The refused cases "application/jsonp" and "application/json-patch+json" show that a matching
// prefix is not enough.
TEST(ServerRules, JsonContentTypes) {
  for (const char* type :
       {"application/json", "APPLICATION/JSON", "application/json; charset=utf-8", "application/json ;x=1"}) {
    EXPECT_TRUE(isJsonContentType(type)) << type;
  }
  for (const char* type : {"text/plain", "application/jsonp", "application/json-patch+json", ""}) {
    EXPECT_FALSE(isJsonContentType(type)) << type;
  }
}

// Failures fall at 1000, 6000 and so on up to 36000. The window opened at 1000 closes at 61000, so
// all eight count at 60999 and none a millisecond later.
TEST(ServerRules, ThrottleWindowStartsAtTheFirstFailure) {
  SignInThrottles throttles;
  const std::string key = "user:127.0.0.1";
  for (int i = 0; i < 8; ++i) {
    ThrottleAttempt attempt(throttles, key);
    attempt.fail(1000 + i * 5000);
  }
  EXPECT_EQ(throttles.failures(key, 40000), 8);
  EXPECT_EQ(throttles.failures(key, 60999), 8);
  EXPECT_EQ(throttles.failures(key, 61000), 0);  // 60 s after the first failure, not the last

  // Attempts still being checked count against the limit until their verdict.
  SignInThrottles burst;
  {
    ThrottleAttempt first(burst, key);
    ThrottleAttempt second(burst, key);
    EXPECT_EQ(burst.attemptsAgainstLimit(key, 0), 2);
    first.fail(0);
  }
  // The second attempt left its scope without a verdict, which frees its place without recording a
  // failure. Only the first one's failure remains, so the count falls from 2 to 1.
  EXPECT_EQ(burst.attemptsAgainstLimit(key, 0), 1);
  {
    ThrottleAttempt success(burst, key);
    success.succeed();
  }
  // Success removes the key's whole entry, including the failure recorded before it.
  EXPECT_EQ(burst.size(), 0u);

  // Sweeping drops entries whose window has ended, using the same boundary as the count: 61000 is
  // already late enough.
  throttles.sweep(61000);
  EXPECT_EQ(throttles.size(), 0u);
}

TEST(ServerRules, BoothCodesIgnoreSpacesDashesAndCase) {
  EXPECT_EQ(normalizeBoothCode("ab12-CD34"), "ab12cd34");
  EXPECT_EQ(normalizeBoothCode(" ab 12\t-cd-34 "), "ab12cd34");
  // The no-break space and the em space take several bytes in UTF-8, so testing single bytes for
  // ASCII blanks would leave them in the code.
  EXPECT_EQ(normalizeBoothCode("ab\u00a012\u2003cd34"), "ab12cd34");
}

// Blanks around the name and value, a leading "export" and the carriage return of a Windows line
// end are removed. Single quotes protect a "#", double quotes also turn \n into a line break, and
// an unquoted value ends before its trailing comment.
TEST(ServerRules, EnvFiles) {
  auto variables = parseEnvFile(
      "# settings\n"
      "PELLORA_PORT=5000\n"
      "export PELLORA_HOST = 127.0.0.1 \n"
      "PELLORA_ORIGIN=\"https://booth.example.org\"\n"
      "QUOTED='a # not a comment'\n"
      "LINES=\"one\\ntwo\"\n"
      "COMMENTED=value # trailing\n"
      "not a variable\n"
      "EMPTY=\r\n");
  // Comparing lists checks the order as well. The comment and the line without "=" leave no entry,
  // whereas EMPTY stays as a variable with empty text.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"PELLORA_PORT", "5000"},
      {"PELLORA_HOST", "127.0.0.1"},
      {"PELLORA_ORIGIN", "https://booth.example.org"},
      {"QUOTED", "a # not a comment"},
      {"LINES", "one\ntwo"},
      {"COMMENTED", "value"},
      {"EMPTY", ""},
  };
  EXPECT_EQ(variables, expected);
}

// The command's last path part chooses the role, and the package root lies two levels above it.
// The bare word "server" means the console role with the data folder itself as root.
TEST(ServerRules, RuntimeEntryDecidesTheRoleAndThePackageRoot) {
  const std::filesystem::path data = "/data";
  auto server = parseRuntimeCommand({"server"}, data);
  EXPECT_EQ(server.role, RuntimeRole::console);
  EXPECT_EQ(server.packageRoot, "/data");

  // Relative paths, for the command and the environment file alike, are resolved against the data
  // folder, not the working directory.
  auto desktop = parseRuntimeCommand({"--env-file-if-exists=.env", "versions/abc/lib/desktop"}, data);
  EXPECT_EQ(desktop.role, RuntimeRole::desktop);
  EXPECT_EQ(desktop.packageRoot, "/data/versions/abc");
  EXPECT_EQ(desktop.envFiles, std::vector<std::filesystem::path>{"/data/.env"});

  // An absolute command path stands on its own; the data folder plays no part in its root.
  auto console = parseRuntimeCommand({"/opt/booth/lib/console"}, data);
  EXPECT_EQ(console.role, RuntimeRole::console);
  EXPECT_EQ(console.packageRoot, "/opt/booth");

  // In turn: no command, an unknown last path part, an unknown option, and two commands.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {}, {"lib/other"}, {"--unknown", "server"}, {"server", "server"}}) {
    EXPECT_THROW(parseRuntimeCommand(bad, data), std::runtime_error);
  }
}

TEST(ServerRules, EveryRouteNameHasOnePlaceInTheOrder) {
  ApiRouter router;
  auto names = router.routeNames();
  // A set drops duplicates, so equal sizes prove that no route name is listed twice.
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  EXPECT_EQ(names.front(), "GET /api/health");
  EXPECT_EQ(names.back(), "PATCH /api/users/*");
  // Handlers and gates can be attached only under names the router already lists; a misspelt name
  // throws at registration.
  EXPECT_THROW(router.on("GET /api/nowhere", nullptr), std::logic_error);
  EXPECT_THROW(router.gate("nowhere", nullptr), std::logic_error);
}

}  // namespace
}  // namespace pellora::server
