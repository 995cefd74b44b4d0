// A real `pellora-booth server` process on a free loopback port with its own temporary folder, and a
// raw HTTP/1.1 client that can bind to another loopback address to play another computer.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"

namespace pellora::testing {

using namespace std::chrono_literals;

// The address that plays another computer on the network.
inline constexpr const char* kOtherComputer = "127.0.0.2";

class TestBooth {
 public:
  struct Options {
    std::map<std::string, std::string> environment;
    // Files to put into the public folder before start (name → content).
    std::map<std::string, std::string> publicFiles;
    // Keep the data folder of an earlier booth (to restart over the same state).
    std::optional<std::filesystem::path> root;
  };

  TestBooth();
  explicit TestBooth(Options options);
  ~TestBooth();
  TestBooth(const TestBooth&) = delete;
  TestBooth& operator=(const TestBooth&) = delete;

  std::uint16_t port() const { return port_; }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path dataDir() const { return root_ / "data"; }
  std::filesystem::path publicDir() const { return root_ / "public"; }
  std::string errorOutput() const;
  // Everything printed on standard output up to the listening line.
  const std::string& startOutput() const { return startOutput_; }

  // Sends SIGTERM and waits; the exit status. With `keepFolder` the folder outlives this object.
  int stop(bool keepFolder = false);

 private:
  std::filesystem::path root_;
  bool ownsRoot_ = true;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::string startOutput_;
};

TestBooth::Options withEnvironment(std::map<std::string, std::string> environment);
TestBooth::Options withPublicFiles(std::map<std::string, std::string> files);
// A booth over the folder of an earlier one that was stopped with keepFolder.
TestBooth::Options reusing(std::filesystem::path root);

// Runs the booth binary to completion with this environment (for start-up failures); the exit
// status and standard error.
std::pair<int, std::string> runBoothToExit(const std::map<std::string, std::string>& environment,
                                           const std::vector<std::string>& arguments = {"server"});

struct Response {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (any case), or "" when absent.
  std::string header(std::string_view name) const;
  std::vector<std::string> headerValues(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  json::Value json() const;
  // The sentence of an error reply.
  std::string error() const;
  // "pellora_session=<token>" from the Set-Cookie header, for the next request's Cookie header.
  std::string sessionCookie() const;
};

// One TCP connection.
class Connection {
 public:
  // `receiveBuffer` (bytes, when not 0) sets the socket's receive buffer before it connects, as a
  // tablet on Wi-Fi has a small one.
  Connection(std::uint16_t port, const std::string& source = "127.0.0.1", int receiveBuffer = 0);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends bytes; false when the server has closed the connection.
  bool send(std::string_view bytes);
  // The next response; nullopt when the connection ends (or the time passes) without one.
  std::optional<Response> read(std::chrono::milliseconds timeout = 10s, bool headRequest = false);
  // True when the server closes the connection within the time.
  bool closedWithin(std::chrono::milliseconds timeout);
  // True when any byte arrives within the time.
  bool readable(std::chrono::milliseconds timeout);
  // Raw bytes as they arrive: "" when nothing came within the time, nullopt once the server closed.
  std::optional<std::string> receive(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
  std::string pending_;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Call {
  Call(std::string method, std::string path, HeaderList headers = {},
       std::optional<std::string> body = std::nullopt, std::string cookie = "",
       std::string source = "127.0.0.1")
      : method(std::move(method)),
        path(std::move(path)),
        headers(std::move(headers)),
        body(std::move(body)),
        cookie(std::move(cookie)),
        source(std::move(source)) {}

  std::string method;
  std::string path;
  HeaderList headers;               // Host is added unless given
  std::optional<std::string> body;  // sent with Content-Length
  std::string cookie;               // sent as Cookie when not empty
  std::string source;
};

// The request as bytes (Host "127.0.0.1:<port>" unless the call names one; JSON content type when a
// body is given and no content type is).
std::string requestText(const Call& call, std::uint16_t port);

// One request on a fresh connection; fails the test when no response comes.
Response call(std::uint16_t port, const Call& call);
Response call(const TestBooth& booth, const Call& call);
Response get(const TestBooth& booth, const std::string& path, const std::string& cookie = "",
             const std::string& source = "127.0.0.1");
Response post(const TestBooth& booth, const std::string& path, const std::string& jsonBody,
              const std::string& cookie = "", const std::string& source = "127.0.0.1");

// First-time setup of "admin1" / "secret12"; the admin's cookie.
std::string setUpAdmin(const TestBooth& booth);
// Creates an account through the API as the administrator; the new user's cookie after sign-in.
std::string createUserAndSignIn(const TestBooth& booth, const std::string& adminCookie,
                                const std::string& username, const std::string& role,
                                const std::string& password = "password1");

// Text output of a command run through the shell.
std::string runCommand(const std::string& command);

}  // namespace pellora::testing
