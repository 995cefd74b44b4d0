// The static file server: its name rules as a table, and real files served by a real booth.
#include <gtest/gtest.h>

#include "server/http/static_files.hpp"
#include "server/test_booth.hpp"

namespace pellora::testing {
namespace {

using server::rangeFor;
using server::staticFileName;

TEST(StaticFiles, NameRules) {
  struct Case {
    const char* path;
    std::optional<std::string> file;
  };
  // Folder paths resolve to their index.html with or without the closing slash, and nullopt means
  // refused. The refused rows include a capital letter, a missing stem or extension, a second dot,
  // a deeper folder, an underscore and percent escapes.
  const Case cases[] = {
      {"/", "index.html"},
      {"/downloads", "downloads/index.html"},
      {"/downloads/", "downloads/index.html"},
      {"/downloads/index.html", "downloads/index.html"},
      {"/app.js", "app.js"},
      {"/downloads.js", "downloads.js"},
      {"/style-2.css", "style-2.css"},
      {"/catalog/index.json", "catalog/index.json"},
      {"/intro.mp4", "intro.mp4"},
      {"/storefront.js", std::nullopt},
      {"/catalog/app.js", std::nullopt},
      {"/Index.html", std::nullopt},
      {"/README", std::nullopt},
      {"/notes.md", std::nullopt},
      {"/fonts/a.woff2", std::nullopt},
      {"/catalog/sub/x.json", std::nullopt},
      {"/../secret.txt", std::nullopt},
      {"/a..b.txt", std::nullopt},
      {"/a.b.txt", std::nullopt},
      {"/.txt", std::nullopt},
      {"/name.", std::nullopt},
      {"/%2e%2e.txt", std::nullopt},
      {"/under_score.txt", std::nullopt},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(staticFileName(test.path), test.file) << test.path;
  }
}

// Feeds Range values to rangeFor without a server. Both ends are inclusive, so a 1000-byte file
// runs from 0 to 999.
TEST(StaticFiles, ByteRanges) {
  struct Case {
    std::optional<std::string> header;
    std::int64_t size;
    std::int64_t start, end;
    bool partial;
  };
  // A suffix counts back from the end: -500 gives 1000 - 500 = 500 to 999, and -5000 stops at 0.
  // An end beyond the file is cut to 999. A malformed value, several ranges or another unit gives
  // the whole file with partial false.
  const Case cases[] = {
      {std::nullopt, 1000, 0, 999, false},
      {"bytes=-500", 1000, 500, 999, true},
      {"bytes=100-199", 1000, 100, 199, true},
      {"bytes=900-", 1000, 900, 999, true},
      {"bytes=900-5000", 1000, 900, 999, true},
      {"bytes=2000-", 1000, 2000, 999, true},  // start past the end: 416
      {"bytes=-5000", 1000, 0, 999, true},
      {"bytes=-", 1000, 0, 999, false},
      {"bytes=1-2,5-6", 1000, 0, 999, false},
      {"items=1-2", 1000, 0, 999, false},
      {"bytes= 1-2", 1000, 0, 999, false},
      {"bytes=99999999999999999999999-", 1000, 0, 999, true},
  };
  for (const auto& test : cases) {
    auto range = rangeFor(test.header, test.size);
    EXPECT_EQ(range.partial, test.partial) << test.header.value_or("(none)");
    // This start does not fit in 64 bits, so the row's 0 and 999 are not compared. It only has to
    // land after the end, as in any range that cannot be satisfied.
    if (test.header && test.header->starts_with("bytes=9999")) {
      EXPECT_GT(range.start, range.end);
      continue;
    }
    EXPECT_EQ(range.start, test.start) << test.header.value_or("(none)");
    EXPECT_EQ(range.end, test.end) << test.header.value_or("(none)");
  }
}

class StaticServing : public ::testing::Test {
 protected:
  // Byte i holds i % 251, so a slice taken from a wrong offset usually differs. Offset 500, for
  // example, holds 500 - 251 = 249.
  static std::string video() {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
      bytes += static_cast<char>(i % 251);
    }
    return bytes;
  }

  // GoogleTest builds a new fixture object for each test, so each gets its own server process and
  // folder.
  TestBooth booth{withPublicFiles({
      {"index.html", R"(<html data-mode="preview"><body data-mode="preview"></body></html>)"},
      {"app.js", "console.log('app');"},
      {"other.js", "console.log('other');"},
      {"catalog/index.json", R"({"fixtures":[]})"},
      {"intro.mp4", video()},
      {"downloads/index.html", "<p>downloads</p>"},
  })};
};

TEST_F(StaticServing, InterfacePageIsServedInLanModeWithItsOwnPolicy) {
  Response page = get(booth, "/");
  EXPECT_EQ(page.status, 200);
  // Only the mode on the html element changes; the same attribute on body stays.
  EXPECT_EQ(page.body, R"(<html data-mode="lan"><body data-mode="preview"></body></html>)");
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.header("Cache-Control"), "no-cache");
  // The length must be that of the rewritten page: "lan" is four characters shorter than
  // "preview", so the size on disk would be wrong.
  EXPECT_EQ(page.header("Content-Length"), std::to_string(page.body.size()));
  std::string policy = page.header("Content-Security-Policy");
  EXPECT_TRUE(policy.starts_with("default-src 'self'; style-src 'self' 'unsafe-inline';")) << policy;
  EXPECT_NE(policy.find("; script-src 'self' https://"), std::string::npos) << policy;
  EXPECT_TRUE(policy.ends_with(";")) << policy;

  Response downloads = get(booth, "/downloads");
  EXPECT_EQ(downloads.body, "<p>downloads</p>");
  EXPECT_EQ(downloads.header("Content-Security-Policy").find("script-src"), std::string::npos);
}

TEST_F(StaticServing, FilesByTypeAndTheRefusals) {
  Response catalog = get(booth, "/catalog/index.json");
  EXPECT_EQ(catalog.status, 200);
  EXPECT_EQ(catalog.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(get(booth, "/app.js").header("Content-Type"), "text/javascript; charset=utf-8");

  // These fail for different reasons yet get the same reply. other.js is in the public folder but
  // its name is not accepted, stderr.txt and data lie beside that folder, and the client sends
  // ".." unchanged.
  for (const char* path : {"/other.js", "/Index.html", "/missing.css", "/stderr.txt", "/data/accounts.json",
                           "/catalog/../index.html"}) {
    Response refused = get(booth, path);
    EXPECT_EQ(refused.status, 404) << path;
    EXPECT_EQ(refused.error(), "File not found.") << path;
  }
  Response put = call(booth, Call{"PUT", "/index.html", {}, "{}"});
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(put.error(), "Method not allowed.");

  Response head = call(booth, Call{"HEAD", "/app.js"});
  EXPECT_EQ(head.status, 200);
  // HEAD reports the size of the body it leaves out: console.log('app'); has 19 characters.
  EXPECT_EQ(head.header("Content-Length"), "19");
  EXPECT_TRUE(head.body.empty());
}

TEST_F(StaticServing, VideoByteRanges) {
  std::string bytes = video();
  Response whole = get(booth, "/intro.mp4");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, bytes);
  EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
  EXPECT_EQ(whole.header("Content-Type"), "video/mp4");

  Response tail = call(booth, Call{"GET", "/intro.mp4", {{"Range", "bytes=-500"}}});
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.header("Content-Range"), "bytes 500-999/1000");
  EXPECT_EQ(tail.body, bytes.substr(500));

  Response middle = call(booth, Call{"GET", "/intro.mp4", {{"Range", "bytes=10-19"}}});
  EXPECT_EQ(middle.status, 206);
  EXPECT_EQ(middle.body, bytes.substr(10, 10));

  Response beyond = call(booth, Call{"GET", "/intro.mp4", {{"Range", "bytes=2000-"}}});
  EXPECT_EQ(beyond.status, 416);
  // The star stands in for the range that could not be served; the full size follows it.
  EXPECT_EQ(beyond.header("Content-Range"), "bytes */1000");
  EXPECT_TRUE(beyond.body.empty());

  Response head = call(booth, Call{"HEAD", "/intro.mp4", {{"Range", "bytes=0-99"}}});
  EXPECT_EQ(head.status, 206);
  // Bytes 0 to 99 are 99 - 0 + 1 = 100, the length of the range and not of the file.
  EXPECT_EQ(head.header("Content-Length"), "100");
}

}  // namespace
}  // namespace pellora::testing
