// The console's HTTP conventions, seen from outside through a real booth process.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "server/test_booth.hpp"

namespace pellora::testing {
namespace {

// Tests compare this with the whole header value, so a directive added, dropped or reordered makes
// them fail. Inline code is allowed for styles only: there is no script-src, so scripts fall back
// to default-src 'self'.
constexpr const char* kBasePolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; media-src 'self' blob:; "
    "base-uri 'none'; frame-ancestors 'none'; form-action 'self'";

// The request carries a query string on purpose: the route has to match on the path alone, and the
// body has to be this exact text, without extra fields.
TEST(HttpCore, HealthAnswersWithJsonAndTheSecurityHeaders) {
  TestBooth booth;
  Response health = get(booth, "/api/health?probe=1");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, R"({"ok":true})");
  EXPECT_EQ(health.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(health.header("Cache-Control"), "no-store");
  EXPECT_EQ(health.header("Content-Security-Policy"), kBasePolicy);
  EXPECT_EQ(health.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(health.header("Referrer-Policy"), "no-referrer");
}

// GET on /api/logout matches no route, since signing out is a POST, so the request falls through
// to the gates that stand before the final 404. The same request therefore gets three replies: 401
// without a session, 403 for an operator and 404 for an administrator. Moving the 404 ahead of the
// gates would tell visitors which paths exist.
TEST(HttpCore, RouteOrderAndGatesDecideTheReplyForAWrongMethod) {
  TestBooth booth;
  Response visitor = get(booth, "/api/logout");
  EXPECT_EQ(visitor.status, 401);
  EXPECT_EQ(visitor.error(), "Sign in to Pellora Lighting.");

  std::string admin = setUpAdmin(booth);
  std::string operatorCookie = createUserAndSignIn(booth, admin, "volunteer", "operator");

  Response asOperator = get(booth, "/api/logout", operatorCookie);
  EXPECT_EQ(asOperator.status, 403);
  EXPECT_EQ(asOperator.error(), "An administrator is required.");

  Response asAdmin = get(booth, "/api/logout", admin);
  EXPECT_EQ(asAdmin.status, 404);
  EXPECT_EQ(asAdmin.error(), "Endpoint not found.");

  // The /api/booth family ends in its own 404 behind the administrator gate.
  EXPECT_EQ(get(booth, "/api/booth/nothing-here", operatorCookie).status, 403);
  EXPECT_EQ(get(booth, "/api/booth/nothing-here", admin).error(), "Endpoint not found.");
  // An unknown path is stopped by the same gates.
  EXPECT_EQ(get(booth, "/api/no-such-route").status, 401);
}

// No case sends a cookie, and /api/lock needs a sign-in. A 401 therefore means that the request
// got past the origin check and met the next gate, while a 403 means that the origin check itself
// stopped it.
TEST(HttpCore, SameOriginCheckOnEveryStateChangingRequest) {
  TestBooth booth;
  // The port belongs to the origin, so the accepted value has to be built from the port this booth
  // listens on.
  std::string host = "127.0.0.1:" + std::to_string(booth.port());
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  };
  const std::vector<Case> cases = {
      {"foreign Origin", {{"Origin", "http://evil.example"}}, 403},
      {"cross-site fetch without Origin", {{"Sec-Fetch-Site", "cross-site"}}, 403},
      // A page on a rebound foreign name sends an Origin that matches its own Host.
      {"rebound host name",
       {{"Host", "evil.example:" + std::to_string(booth.port())},
        {"Origin", "http://evil.example:" + std::to_string(booth.port())}},
       403},
      {"own Origin", {{"Origin", "http://" + host}}, 401},
      {"command-line client", {}, 401},
      {"same-origin fetch without Origin", {{"Sec-Fetch-Site", "same-origin"}}, 401},
  };
  for (const auto& test : cases) {
    Response response = call(booth, Call{"POST", "/api/lock", test.headers, "{}"});
    EXPECT_EQ(response.status, test.status) << test.what << ": " << response.body;
    // The sentence is compared only for 403, to tell this refusal from a 403 given for a missing
    // role. The 401 rows have a different sentence.
    if (test.status == 403) {
      EXPECT_EQ(response.error(), "Use the console at its own address.") << test.what;
    }
  }
  // GET is never refused for its origin.
  EXPECT_EQ(call(booth, Call{"GET", "/api/session", {{"Origin", "http://evil.example"}}}).status, 200);
}

// The rows follow the order of the checks. "text/plain" with a valid "{}" still gives 415, so the
// media type is judged before the body is parsed; arrays and null parse as JSON but are not
// objects, hence 400. The last row passes both checks and fails only at the credentials, which
// also shows that the media type is matched without regard to case and may carry a parameter.
TEST(HttpCore, JsonBodiesAreCheckedBeforeAnyCredential) {
  TestBooth booth;
  struct Case {
    const char* what;
    std::string contentType;
    std::string body;
    int status;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"plain text", "text/plain", "{}", 415, "Expected a JSON request."},
      {"not JSON", "application/json", "username=admin", 400, "Invalid JSON object."},
      {"an array", "application/json", "[]", 400, "Invalid JSON object."},
      {"null", "application/json", "null", 400, "Invalid JSON object."},
      {"charset parameter", "Application/JSON; charset=utf-8", R"({"username":"x","password":"y"})", 401,
       "That username or password is incorrect."},
  };
  for (const auto& test : cases) {
    Response response =
        call(booth, Call{"POST", "/api/login", {{"Content-Type", test.contentType}}, test.body});
    EXPECT_EQ(response.status, test.status) << test.what;
    EXPECT_EQ(response.error(), test.error) << test.what;
  }
}

TEST(HttpCore, BodiesOverTheirRouteLimitAreRefused) {
  TestBooth booth;
  // 13 characters before the letters and 2 after them make 5015 bytes, over the limit of 4096.
  std::string big = R"({"username":")" + std::string(5000, 'a') + R"("})";
  // Declared length over the 4096 of sign-in: refused before the body is read.
  Response declared = post(booth, "/api/login", big);
  EXPECT_EQ(declared.status, 413);
  EXPECT_EQ(declared.error(), "Request is too large.");

  // Without a length the running total decides.
  Connection chunked(booth.port());
  std::string head = "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(booth.port()) +
                     "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string chunks;
  for (int i = 0; i < 5; ++i) {
    // Chunk sizes are hexadecimal: 400 is 1024 bytes. Four chunks add up to exactly 4096, which is
    // still allowed, so it is the fifth that takes the total over the limit.
    chunks += "400\r\n" + std::string(1024, ' ') + "\r\n";
  }
  chunked.send(head + chunks + "0\r\n\r\n");
  auto response = chunked.read();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 413);
  EXPECT_EQ(response->error(), "Request is too large.");

  // Exactly at the limit is read.
  std::string atLimit = R"({"username":"x","password":"y","pad":")";
  // The 2 keeps room for the closing quote and brace. The text so far is 38 bytes, so 4056 letters
  // are added: 38 + 4056 + 2 = 4096.
  atLimit += std::string(4096 - atLimit.size() - 2, 'p') + R"("})";
  ASSERT_EQ(atLimit.size(), 4096u);
  // 401 rather than 413 or 400 shows that the full body was read and parsed, and that only the
  // credentials failed.
  EXPECT_EQ(post(booth, "/api/login", atLimit).status, 401);
}

// The test runs against the clock: everything up to the two readable() checks has to finish within
// the 3000 ms time-out set here, counted from the stalled requests. A shorter time-out would let
// their 408 arrive early and fail those checks.
TEST(HttpCore, HostileRequestsGetTheirStatusWhileOthersAreServed) {
  TestBooth booth(withEnvironment({{"PELLORA_REQUEST_TIMEOUT_MS", "3000"}}));
  std::string host = "Host: 127.0.0.1:" + std::to_string(booth.port()) + "\r\n";

  // A request that starts and never finishes.
  Connection stalled(booth.port());
  // The head is complete but only 1 of the 50 declared bytes is sent, so the server is left
  // waiting for the body.
  stalled.send("POST /api/login HTTP/1.1\r\n" + host +
               "Content-Type: application/json\r\nContent-Length: 50\r\n\r\n{");
  // A request whose headers never end.
  Connection stalledHead(booth.port());
  // The blank line that ends a head is missing, so this one stalls at an earlier stage than the
  // request above.
  stalledHead.send("GET /api/health HTTP/1.1\r\n" + host);

  // Meanwhile the console keeps answering.
  EXPECT_EQ(get(booth, "/api/health").status, 200);
  EXPECT_EQ(get(booth, "/api/session").status, 200);

  Connection oversizedHeader(booth.port());
  oversizedHeader.send("GET /api/health HTTP/1.1\r\n" + host + "X-Padding: " + std::string(20000, 'x') +
                       "\r\n\r\n");
  auto headerReply = oversizedHeader.read();
  ASSERT_TRUE(headerReply);
  EXPECT_EQ(headerReply->status, 431);

  Connection malformed(booth.port());
  malformed.send("GET /api/health HTTP/9.9 please\r\n\r\n");
  auto malformedReply = malformed.read();
  ASSERT_TRUE(malformedReply);
  EXPECT_EQ(malformedReply->status, 400);
  // The status alone is not enough here: after a request line that cannot be parsed, the server
  // also has to drop the connection.
  EXPECT_TRUE(malformed.closedWithin(5s));

  EXPECT_EQ(get(booth, "/api/health").status, 200);
  // All of that was answered while the stalled requests were still waiting for their time-out.
  EXPECT_FALSE(stalled.readable(0ms));
  // A wait of 0 ms only asks whether bytes have already arrived, so the check does not use up the
  // time-out it depends on.
  EXPECT_FALSE(stalledHead.readable(0ms));

  for (Connection* connection : {&stalled, &stalledHead}) {
    // The 10 s wait is well beyond the 3 s time-out, so a slow machine still receives the 408. A
    // stalled body and a stalled head must end in the same way.
    auto timedOut = connection->read(10s);
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->status, 408);
    EXPECT_EQ(timedOut->header("Connection"), "close");
    EXPECT_TRUE(connection->closedWithin(5s));
  }
  EXPECT_EQ(get(booth, "/api/health").status, 200);
}

TEST(HttpCore, AmbiguousFramingIsRefusedAndTheConnectionClosed) {
  TestBooth booth;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(booth.port()) + "\r\n";
  const std::string body = "\r\n5\r\nhello\r\n0\r\n\r\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"gzip alone", "POST /api/login HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip" + body},
      {"identity", "POST /api/login HTTP/1.1\r\n" + host + "Transfer-Encoding: identity" + body},
      {"chunked not last",
       "POST /api/login HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked, identity" + body},
      {"a lookalike", "POST /api/login HTTP/1.1\r\n" + host + "Transfer-Encoding: xchunked" + body},
      {"two codings fields", "POST /api/login HTTP/1.1\r\n" + host +
                                 "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked" + body},
      {"no Host", "GET /api/health HTTP/1.1\r\n\r\n"},
      {"two Hosts", "GET /api/health HTTP/1.1\r\n" + host + host + "\r\n"},
  };
  for (const auto& [what, request] : cases) {
    Connection connection(booth.port());
    connection.send(request);
    auto reply = connection.read(5s);
    ASSERT_TRUE(reply) << what;
    EXPECT_EQ(reply->status, 400) << what;
    // The close has to be announced in the header and then carried out, so that bytes left over on
    // the connection are not taken for another request.
    EXPECT_EQ(reply->header("Connection"), "close") << what;
    EXPECT_TRUE(connection.closedWithin(5s)) << what;
  }
  // Plain chunked framing is still read.
  Connection chunked(booth.port());
  // The capital C is deliberate, as coding names are matched without regard to case. The single
  // chunk of 2 bytes decodes to "{}", and the 401 shows that this body reached the sign-in check.
  chunked.send("POST /api/login HTTP/1.1\r\n" + host +
               "Content-Type: application/json\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
  auto reply = chunked.read(5s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 401) << reply->body;
  // Host is required from HTTP/1.1 on; an HTTP/1.0 client may leave it out.
  Connection old(booth.port());
  old.send("GET /api/health HTTP/1.0\r\n\r\n");
  auto answered = old.read(5s);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
}

TEST(HttpCore, ADamagedStateFileStopsStartUpNamingTheFile) {
  TestBooth first;
  const std::filesystem::path root = first.root();
  first.stop(true);
  // The JSON breaks off after "show":, as a write cut short would leave it. The stream is a
  // temporary, so the file is flushed and closed at the end of this statement, before the next
  // booth starts.
  std::ofstream(root / "data" / "show.json") << "{\"revision\": 2, \"show\": ";
  auto [status, errors] = runBoothToExit({{"PELLORA_DATA_DIR", (root / "data").string()}});
  EXPECT_EQ(status, 1);
  EXPECT_NE(errors.find((root / "data" / "show.json").string()), std::string::npos) << errors;
  // The second start needs the first booth's directory after that booth has stopped, so the test
  // removes it itself.
  std::filesystem::remove_all(root);
}

// Each reply is read before the next request is sent, so this covers reuse of the connection, not
// pipelining.
TEST(HttpCore, KeepAliveServesSeveralRequestsOnOneConnection) {
  TestBooth booth;
  Connection connection(booth.port());
  for (int i = 0; i < 3; ++i) {
    connection.send(requestText(Call{"GET", "/api/health"}, booth.port()));
    auto response = connection.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
  }
  // A route that does not read the body it was sent closes the connection after answering.
  connection.send(requestText(Call{"POST", "/api/logout", {}, std::string(100, ' ')}, booth.port()));
  auto response = connection.read();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  // Without the close, the 100 unread spaces would stand in front of whatever request came next on
  // this connection.
  EXPECT_EQ(response->header("Connection"), "close");
}

// The sign-ins are all sent before any reply is read, so they are in progress together when the
// health request arrives.
TEST(HttpCore, SignInHashingDoesNotHoldUpOtherRequests) {
  TestBooth booth;
  setUpAdmin(booth);
  // Eight sign-ins at once from another computer: each needs an scrypt computation.
  std::vector<std::unique_ptr<Connection>> signIns;
  for (int i = 0; i < 8; ++i) {
    signIns.push_back(std::make_unique<Connection>(booth.port(), kOtherComputer));
    signIns.back()->send(
        requestText(Call{"POST", "/api/login", {}, R"({"username":"admin1","password":"wrong-password"})"},
                    booth.port()));
  }
  Response health = get(booth, "/api/health");
  EXPECT_EQ(health.status, 200);
  // The health answer came while sign-ins were still being hashed.
  bool someStillHashing = false;
  for (auto& connection : signIns) {
    someStillHashing = someStillHashing || !connection->readable(0ms);
  }
  // One unanswered sign-in is enough. The check relies on eight computations taking longer than
  // one health request.
  EXPECT_TRUE(someStillHashing);
  for (auto& connection : signIns) {
    // The replies may have to queue behind one another, hence the long wait.
    auto reply = connection->read(30s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 401);
  }
}

// The values cover a number above 65535, a fraction, plain text and a negative number. A parser
// that stopped at the first odd character would accept "12.5" as 12. The message has to be the
// whole error output, with nothing before or after it.
TEST(HttpCore, StartUpRejectsABadPort) {
  for (const char* port : {"70000", "12.5", "abc", "-1"}) {
    auto [status, errors] = runBoothToExit({{"PELLORA_PORT", port}});
    EXPECT_EQ(status, 1) << port;
    EXPECT_EQ(errors, "Invalid PELLORA_PORT.\n") << port;
  }
}

// The idle connection has sent no request, and shutting down must not wait for one: the process
// exits with 0 and the client sees its connection closed.
TEST(HttpCore, TerminationSignalClosesTheConsole) {
  TestBooth booth;
  Connection idle(booth.port());
  EXPECT_EQ(booth.stop(), 0);
  EXPECT_TRUE(idle.closedWithin(5s));
}

}  // namespace
}  // namespace pellora::testing
