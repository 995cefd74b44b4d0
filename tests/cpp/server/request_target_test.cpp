// What the server reads from a request head before any route: the path and query of the target, and
// whether the framing of the body is the one plain reading of it.
#include <gtest/gtest.h>

#include <boost/beast/http/message.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/http/http_message.hpp"
#include "server/http/request_framing.hpp"

namespace pellora::server {
namespace {

TEST(RequestTarget, Paths) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/", "/"},
      {"/api/session?after=3#top", "/api/session"},
      {"//x", "//x"},
      {"/%2e%2e/a", "/%2e%2e/a"},
      {"http://localhost:4173", "/"},
      {"http://localhost:4173?rig=1", "/"},
      {"http://localhost:4173/api/state?rig=1", "/api/state"},
      // A port with a non-digit is no authority followed by a path.
      {"http://localhost:41*73/api/state", std::nullopt},
      {"http://h:80x/a", std::nullopt},
      {"http:/api/state", std::nullopt},
      {"*", std::nullopt},
      {"", std::nullopt},
      {"/a b", std::nullopt},
  };
  for (const auto& [target, path] : cases) {
    EXPECT_EQ(requestPath(target), path) << target;
  }
}

TEST(RequestTarget, QueryParameters) {
  EXPECT_EQ(queryParameter("/api/state?rig=a%20b&rig=c", "rig"), "a b");
  EXPECT_EQ(queryParameter("http://h/api/state?x=1&rig=%E2%82%AC", "rig"), "\xE2\x82\xAC");
  EXPECT_EQ(queryParameter("/api/state?rig", "rig"), "");
  EXPECT_EQ(queryParameter("/api/state?x=1#rig=2", "rig"), std::nullopt);
  EXPECT_EQ(queryParameter("/api/state", "rig"), std::nullopt);
}

TEST(RequestTarget, Framing) {
  using Fields = std::vector<std::pair<const char*, const char*>>;
  const std::pair<Fields, bool> cases[] = {
      {{{"Host", "localhost"}}, true},
      {{}, false},
      {{{"Host", "localhost"}, {"Host", "localhost"}}, false},
      {{{"Host", "localhost"}, {"Transfer-Encoding", "chunked"}}, true},
      {{{"Host", "localhost"}, {"Transfer-Encoding", " Chunked\t"}}, true},
      {{{"Host", "localhost"}, {"Transfer-Encoding", "gzip, chunked"}}, false},
      {{{"Host", "localhost"}, {"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}, false},
  };
  for (const auto& [fields, acceptable] : cases) {
    boost::beast::http::request_header<> head;
    std::string shown;
    for (const auto& [name, value] : fields) {
      head.insert(name, value);
      shown += std::string(name) + ": " + value + "; ";
    }
    EXPECT_EQ(acceptableFraming(head), acceptable) << shown;
  }
}

}  // namespace
}  // namespace pellora::server
