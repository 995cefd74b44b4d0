/*
 * Launches the booth binary as a child process and speaks HTTP/1.1 to it over plain sockets, so
 * tests see the bytes the server really sends. A booth prepares its folder and environment, forks,
 * and reads the child's standard output until the port appears; the helpers then open connections
 * to that port. Request text is built from a call description, and replies go through one
 * incremental parser that works on a buffer kept by the connection. That buffer may hold bytes
 * past the current reply, so reading parsed responses and reading raw bytes can follow each other
 * on one connection. Stopping the booth reaps the child before its folder is deleted.
 */
#include "server/test_booth.hpp"
#include "support/temp_folder.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pellora::testing {

namespace {

// Maps ASCII letters by hand, so the result does not depend on the locale; other bytes pass
// through unchanged.
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares header names without regard to ASCII case: "content-length" equals "Content-Length",
// and names of different length fail at once.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// Holds the "NAME=value" strings and the null-terminated pointer array that execve expects. The
// pointers refer into `entries`, so this object must outlive their use, and a copy would still
// point at the strings of the original.
struct ChildEnvironment {
  std::vector<std::string> entries;
  std::vector<char*> pointers;

  explicit ChildEnvironment(const std::map<std::string, std::string>& variables) {
    for (const auto& [name, value] : variables) {
      entries.push_back(name + "=" + value);
    }
    // A second loop, because growing `entries` in the first one can move the strings and leave
    // earlier pointers dangling.
    for (auto& entry : entries) {
      pointers.push_back(entry.data());
    }
    pointers.push_back(nullptr);
  }
};

// Builds the child's environment from scratch; PATH is the one variable taken over from the test
// process, so other settings of the machine do not reach the booth. Port "0" asks the system for a
// free port, which lets several booths run at once.
std::map<std::string, std::string> baseEnvironment(const std::filesystem::path& root) {
  std::map<std::string, std::string> variables;
  if (const char* path = std::getenv("PATH")) {
    variables["PATH"] = path;
  }
  variables["PELLORA_HOST"] = "127.0.0.1";
  variables["PELLORA_PORT"] = "0";
  variables["PELLORA_DATA_DIR"] = (root / "data").string();
  return variables;
}

// Starts the binary in `root` with stdout on a pipe (when `stdoutPipe`) and stderr into a file.
pid_t spawnBooth(const std::filesystem::path& root, const std::map<std::string, std::string>& variables,
                 const std::vector<std::string>& arguments, int* stdoutPipe) {
  // The strings and pointer arrays are all built before fork. In the child other threads are gone
  // but their locks, such as the allocator's, may still be held, so it makes plain system calls
  // until execve.
  ChildEnvironment environment(variables);
  std::vector<std::string> argv{PELLORA_BOOTH_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> argvPointers;
  for (auto& argument : argv) {
    argvPointers.push_back(argument.data());
  }
  argvPointers.push_back(nullptr);
  std::string errorFile = (root / "stderr.txt").string();
  std::string rootText = root.string();

  int pipeFds[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of the new program. The copy that dup2 puts on
  // descriptor 1 does not inherit the flag and so survives execve.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot create a pipe");
  }
  pid_t pid = fork();
  if (pid == 0) {
    // The working directory changes before execve, so a relative binary path would be resolved
    // against `root`.
    if (chdir(rootText.c_str()) != 0) {
      _exit(127);
    }
    // Truncates, so a booth started over an earlier folder begins with an empty error file.
    int errorFd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(pipeFds[1], 1);
    if (errorFd >= 0) {
      dup2(errorFd, 2);
    }
    execve(argvPointers[0], argvPointers.data(), environment.pointers.data());
    // Reached when execve fails. _exit skips the exit handlers and the buffered output copied from
    // the test process; 127 is the shell's status for a command that could not be run.
    _exit(127);
  }
  // The parent must drop its write end, or reading the pipe would not reach end of file when the
  // child exits.
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    throw std::runtime_error("cannot start the booth");
  }
  *stdoutPipe = pipeFds[0];
  return pid;
}

// Polls every 10 ms and returns the exit status, or 128 plus the signal number when a signal ended
// the process: SIGTERM (15) gives 143. Past the limit it kills and reaps the child and returns -1.
int waitFor(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
}

// Parses one response from the front of `data`; nullopt while incomplete. `eof` says no more bytes
// will come (a body without a length ends there).
std::optional<Response> parseResponse(std::string& data, bool eof, bool headRequest) {
  // Repeats to get past interim replies. `data` is left untouched on each nullopt, so the caller
  // can append more bytes and parse again from the start of the head.
  for (;;) {
    auto headEnd = data.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
      return std::nullopt;
    }
    Response response;
    std::istringstream head(data.substr(0, headEnd));
    std::string line;
    std::getline(head, line);
    // "HTTP/1.1 200" is 12 characters: the version takes 8, then a space, and the three status
    // digits start at offset 9.
    if (line.size() < 12 || !line.starts_with("HTTP/1.")) {
      throw std::runtime_error("not an HTTP response: " + line);
    }
    response.status = std::stoi(line.substr(9, 3));
    while (std::getline(head, line)) {
      // getline splits at the line feed and leaves the carriage return on the line.
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      auto colon = line.find(':');
      if (colon == std::string::npos) {
        continue;
      }
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') {
        value.erase(0, 1);
      }
      response.headers.emplace_back(line.substr(0, colon), value);
    }
    std::size_t bodyStart = headEnd + 4;
    // A 1xx reply has no body and comes ahead of the final one, so it is removed and parsing goes
    // on with what follows.
    if (response.status >= 100 && response.status < 200) {
      data.erase(0, bodyStart);
      continue;
    }
    // These replies end at the blank line even when they carry a Content-Length; waiting for that
    // many bytes would hang or swallow the next reply.
    if (headRequest || response.status == 204 || response.status == 304) {
      data.erase(0, bodyStart);
      return response;
    }
    // Checked ahead of Content-Length, since chunked framing takes precedence when both are
    // present.
    if (sameName(response.header("Transfer-Encoding"), "chunked")) {
      std::size_t at = bodyStart;
      std::string body;
      for (;;) {
        auto lineEnd = data.find("\r\n", at);
        if (lineEnd == std::string::npos) {
          return std::nullopt;
        }
        // Chunk sizes are hexadecimal, so "1a" means 26 bytes. For "5", CRLF, "hello", CRLF, `at`
        // moves on by 10; the closing "0" chunk with its two CRLFs adds 5, and exactly those 15
        // bytes are consumed.
        std::size_t size = std::stoul(data.substr(at, lineEnd - at), nullptr, 16);
        if (data.size() < lineEnd + 2 + size + 2) {
          return std::nullopt;
        }
        body += data.substr(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
        if (size == 0) {
          break;
        }
      }
      response.body = std::move(body);
      data.erase(0, at);
      return response;
    }
    if (response.hasHeader("Content-Length")) {
      std::size_t length = std::stoul(response.header("Content-Length"));
      if (data.size() < bodyStart + length) {
        return std::nullopt;
      }
      response.body = data.substr(bodyStart, length);
      // Bytes past the stated length belong to the next reply and stay in `data`.
      data.erase(0, bodyStart + length);
      return response;
    }
    // With neither framing header the body runs until the server closes, so it is complete at end
    // of file.
    if (!eof) {
      return std::nullopt;
    }
    response.body = data.substr(bodyStart);
    data.clear();
    return response;
  }
}

}  // namespace

TestBooth::TestBooth() : TestBooth(Options{}) {}

TestBooth::TestBooth(Options options) {
  if (options.root) {
    root_ = *options.root;
  } else {
    root_ = testing::newTempFolder();
  }
  // The public folder exists even when no files are given. Names may contain subfolders, which are
  // created per file below.
  std::filesystem::create_directories(publicDir());
  for (const auto& [name, content] : options.publicFiles) {
    std::filesystem::path file = publicDir() / name;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the booth starts.
    std::ofstream(file, std::ios::binary) << content;
  }
  auto variables = baseEnvironment(root_);
  // The caller's entries are applied last and override the base ones, including the host, port and
  // data folder.
  for (const auto& [name, value] : options.environment) {
    variables[name] = value;
  }
  int out = -1;
  pid_ = spawnBooth(root_, variables, {"server"}, &out);

  // The first line names the bound address; it comes once the console listens.
  const std::string marker = "Pellora Lighting \xC2\xB7 http://127.0.0.1:";
  auto deadline = std::chrono::steady_clock::now() + 20s;
  // Waits for a line end after the marker, not just the marker: a read may stop inside the number,
  // and "80" of "8080" would parse as a valid port.
  while (startOutput_.find('\n', startOutput_.find(marker)) == std::string::npos ||
         startOutput_.find(marker) == std::string::npos) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd poller{out, POLLIN, 0};
    // The time left is tested first because a negative timeout makes poll wait without limit.
    if (left.count() <= 0 || poll(&poller, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char buffer[512];
    ssize_t got = ::read(out, buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    startOutput_.append(buffer, static_cast<std::size_t>(got));
  }
  close(out);
  auto at = startOutput_.find(marker);
  if (at == std::string::npos) {
    // The error text is read before stop() deletes the folder holding it. stop() is called
    // explicitly because a constructor that throws does not get its destructor run.
    std::string failure = "the booth did not start: " + startOutput_ + errorOutput();
    stop();
    throw std::runtime_error(failure);
  }
  // stoi stops at the first character that is not a digit, so the rest of the line does no harm.
  port_ = static_cast<std::uint16_t>(std::stoi(startOutput_.substr(at + marker.size())));
}

// After stop(true) the folder is no longer owned and stays in place; otherwise it is removed,
// including one passed in through `root`.
TestBooth::~TestBooth() {
  stop(!ownsRoot_);
}

std::string TestBooth::errorOutput() const {
  return testing::readText(root_ / "stderr.txt");
}

// Can be called again: the second call finds no process and returns -1.
int TestBooth::stop(bool keepFolder) {
  int status = -1;
  // Guards against kill(-1), which would signal every process the user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    status = waitFor(pid_, 10s);
    pid_ = -1;
  }
  // Giving up ownership here also keeps the destructor from deleting the folder later.
  if (keepFolder) {
    ownsRoot_ = false;
  } else if (ownsRoot_ && !root_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    ownsRoot_ = false;
  }
  return status;
}

TestBooth::Options withEnvironment(std::map<std::string, std::string> environment) {
  TestBooth::Options options;
  options.environment = std::move(environment);
  return options;
}

TestBooth::Options withPublicFiles(std::map<std::string, std::string> files) {
  TestBooth::Options options;
  options.publicFiles = std::move(files);
  return options;
}

TestBooth::Options reusing(std::filesystem::path root) {
  TestBooth::Options options;
  options.root = std::move(root);
  return options;
}

// Standard output is not read; the pipe stays open until the process has ended, so its writes
// still have a reader. A status of -1 means it was still running after 20 seconds and was killed.
std::pair<int, std::string> runBoothToExit(const std::map<std::string, std::string>& environment,
                                           const std::vector<std::string>& arguments) {
  std::filesystem::path root = testing::newTempFolder();
  auto variables = baseEnvironment(root);
  for (const auto& [name, value] : environment) {
    variables[name] = value;
  }
  int out = -1;
  pid_t pid = spawnBooth(root, variables, arguments, &out);
  int status = waitFor(pid, 20s);
  close(out);
  std::string errors = testing::readText(root / "stderr.txt");
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return {status, errors};
}

// Gives "" both for a missing header and for an empty one; hasHeader tells them apart.
std::string Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) {
      return value;
    }
  }
  return "";
}

std::vector<std::string> Response::headerValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) {
      values.push_back(value);
    }
  }
  return values;
}

bool Response::hasHeader(std::string_view name) const {
  for (const auto& header : headers) {
    if (sameName(header.first, name)) {
      return true;
    }
  }
  return false;
}

json::Value Response::json() const {
  return json::parse(body);
}

// An "error" member that is missing or not a string gives "".
std::string Response::error() const {
  json::Value value = json();
  const json::Value* error = json::member(value, "error");
  return error != nullptr && error->is_string() ? std::string(error->as_string()) : std::string();
}

std::string Response::sessionCookie() const {
  for (const auto& value : headerValues("Set-Cookie")) {
    if (value.starts_with("pellora_session=")) {
      // Cuts the attributes: "pellora_session=abc; Path=/" becomes "pellora_session=abc". Without
      // a semicolon, find returns npos and the whole value is kept.
      return value.substr(0, value.find(';'));
    }
  }
  return "";
}

Connection::Connection(std::uint16_t port, const std::string& source, int receiveBuffer) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    throw std::runtime_error("cannot create a socket");
  }
  if (receiveBuffer > 0) {
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    throw std::runtime_error("cannot bind to " + source);
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    throw std::runtime_error("cannot connect to the booth");
  }
}

Connection::~Connection() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // One call may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE that would end the test process.
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Parses before polling, so a reply already buffered is returned without touching the socket. One
// deadline covers the whole reply, however many reads it takes.
std::optional<Response> Connection::read(std::chrono::milliseconds timeout, bool headRequest) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool eof = false;
  for (;;) {
    if (auto response = parseResponse(pending_, eof, headRequest)) {
      return response;
    }
    if (eof) {
      return std::nullopt;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd poller{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&poller, 1, static_cast<int>(left.count())) <= 0) {
      return std::nullopt;
    }
    char buffer[16384];
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) {
      // End of file gets one more parse, which completes a body without a length; if that fails
      // too, the result is nullopt.
      eof = true;
    } else {
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
  }
}

// Reads and discards whatever still arrives, because the close becomes visible after the data
// ahead of it. A reset counts as closed too.
bool Connection::closedWithin(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd poller{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&poller, 1, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    char buffer[4096];
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) {
      return true;
    }
  }
}

// poll also reports end of stream as readable, so a closed connection gives true; receive() tells
// the two apart.
bool Connection::readable(std::chrono::milliseconds timeout) {
  if (!pending_.empty()) {
    return true;
  }
  pollfd poller{fd_, POLLIN, 0};
  return poll(&poller, 1, static_cast<int>(timeout.count())) > 0;
}

std::optional<std::string> Connection::receive(std::chrono::milliseconds timeout) {
  if (!pending_.empty()) {
    // Hands over what read() took in beyond its last reply, such as the first events of a stream,
    // and empties the buffer so they are not delivered twice.
    return std::exchange(pending_, {});
  }
  pollfd poller{fd_, POLLIN, 0};
  if (poll(&poller, 1, static_cast<int>(timeout.count())) <= 0) {
    return std::string();
  }
  char buffer[65536];
  ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
  if (got <= 0) {
    return std::nullopt;
  }
  return std::string(buffer, static_cast<std::size_t>(got));
}

std::string requestText(const Call& call, std::uint16_t port) {
  std::string text = call.method + " " + call.path + " HTTP/1.1\r\n";
  bool hasHost = false;
  bool hasType = false;
  // Looks through the caller's headers first, so a default Host or Content-Type is not sent beside
  // a given one.
  for (const auto& [name, value] : call.headers) {
    hasHost = hasHost || sameName(name, "Host");
    hasType = hasType || sameName(name, "Content-Type");
  }
  if (!hasHost) {
    text += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  }
  for (const auto& [name, value] : call.headers) {
    text += name + ": " + value + "\r\n";
  }
  if (!call.cookie.empty()) {
    text += "Cookie: " + call.cookie + "\r\n";
  }
  // An empty string is still a body and sends "Content-Length: 0"; nullopt sends neither header.
  if (call.body) {
    if (!hasType) {
      text += "Content-Type: application/json\r\n";
    }
    text += "Content-Length: " + std::to_string(call.body->size()) + "\r\n";
  }
  text += "\r\n";
  if (call.body) {
    text += *call.body;
  }
  return text;
}

Response call(const TestBooth& booth, const Call& request) {
  return call(booth.port(), request);
}

Response call(std::uint16_t port, const Call& request) {
  Connection connection(port, request.source);
  connection.send(requestText(request, port));
  // The parser cannot tell from the bytes that a reply answers HEAD, so the method has to be
  // passed along.
  auto response = connection.read(30s, request.method == "HEAD");
  if (!response) {
    ADD_FAILURE() << "no response to " << request.method << " " << request.path;
    // The failure is recorded without ending the test; status 0 then fails the caller's own status
    // check.
    return Response{};
  }
  return *response;
}

Response get(const TestBooth& booth, const std::string& path, const std::string& cookie,
             const std::string& source) {
  return call(booth, Call{"GET", path, {}, std::nullopt, cookie, source});
}

Response post(const TestBooth& booth, const std::string& path, const std::string& jsonBody,
              const std::string& cookie, const std::string& source) {
  return call(booth, Call{"POST", path, {}, jsonBody, cookie, source});
}

std::string setUpAdmin(const TestBooth& booth) {
  Response response =
      post(booth, "/api/setup", R"({"username":"admin1","name":"Admin","password":"secret12"})");
  EXPECT_EQ(response.status, 200) << response.body;
  return response.sessionCookie();
}

// The arguments are pasted into the JSON unescaped, so they must not contain quotes or
// backslashes. Username "op1" gets the display name "User op1". The sign-in is a separate request
// without the administrator's cookie, so the cookie returned is the new user's.
std::string createUserAndSignIn(const TestBooth& booth, const std::string& adminCookie,
                                const std::string& username, const std::string& role,
                                const std::string& password) {
  Response created = post(booth, "/api/users",
                          R"({"username":")" + username + R"(","name":"User )" + username + R"(","role":")" +
                              role + R"(","password":")" + password + R"("})",
                          adminCookie);
  EXPECT_EQ(created.status, 201) << created.body;
  Response signedIn =
      post(booth, "/api/login", R"({"username":")" + username + R"(","password":")" + password + R"("})");
  EXPECT_EQ(signedIn.status, 200) << signedIn.body;
  return signedIn.sessionCookie();
}

// Collects standard output in pieces of up to 511 characters. The exit status is dropped, and a
// command that cannot be started gives "".
std::string runCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  std::array<char, 512> buffer;
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
    output += buffer.data();
  }
  pclose(pipe);
  return output;
}

}  // namespace pellora::testing
