// The launcher binary on this machine: it unpacks the package it carries into an empty data folder,
// starts the supervisor and its managed booth, and leaves the console serving.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/process.hpp"
#include "platform/shortcut_links.hpp"
#include "server/test_booth.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

using namespace std::chrono_literals;

// Binding to port 0 makes the kernel pick an unused loopback port, and getsockname reads back
// which one it was. The socket is closed before the number is returned, so that the booth started
// later can bind the same port.
std::uint16_t freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Every process whose program lies under `root` (the unpacked runtime), for the clean-up.
std::vector<pid_t> processesUnder(const std::filesystem::path& root) {
  std::vector<pid_t> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // The error code overload matters here: a process may end between the listing and this call,
    // and kernel threads or other users' processes may give no readable link. Those are skipped
    // instead of ending the test with an exception.
    std::error_code ec;
    auto program = std::filesystem::read_symlink(entry.path() / "exe", ec);
    if (!ec && program.string().starts_with(root.string())) {
      pids.push_back(std::stoi(name));
    }
  }
  return pids;
}

// Asks first and forces later: each process under `root` gets SIGTERM, then up to 100 rounds of 50
// ms (5 s) to leave, and whatever remains gets SIGKILL. The list is read anew each round, since
// the supervisor and the booth may end at different moments.
void stopAll(const std::filesystem::path& root) {
  for (pid_t pid : processesUnder(root)) {
    ::kill(pid, SIGTERM);
  }
  for (int i = 0; i < 100 && !processesUnder(root).empty(); ++i) {
    std::this_thread::sleep_for(50ms);
  }
  for (pid_t pid : processesUnder(root)) {
    ::kill(pid, SIGKILL);
  }
}

pid_t parentOf(pid_t pid) {
  std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  // "pid (name) state ppid ...": the name may hold spaces, so read after its closing parenthesis.
  std::size_t close = stat.rfind(')');
  // Four characters lead up to the parent's number: the parenthesis, a space, the one-letter state
  // and another space. In "12 (a b) S 7 ..." the parenthesis is at index 7, so reading starts at
  // index 11 and std::stoi stops after the 7.
  return close == std::string::npos ? 0 : std::stoi(stat.substr(close + 4));
}

bool portAccepts(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return accepted;
}

// `status` is empty when the launcher did not end within the time limit, so the tests assert that
// it has a value before they read the exit code.
struct LauncherRun {
  std::optional<platform::ExitStatus> status;
  std::string errorOutput;
  std::chrono::milliseconds took;
};

LauncherRun runLauncher(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment) {
  platform::ProcessOptions options;
  options.program = PELLORA_LAUNCHER_BINARY;
  options.arguments = arguments;
  options.environment = environment;
  auto started = std::chrono::steady_clock::now();
  platform::TimedRun run = platform::runWithTimeLimit(options, 30s);
  return {run.status, run.errorOutput,
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)};
}

// Gives each test its own port, data folder, home and browser opener below one temporary folder,
// so that whatever a test starts can be found by its path.
class LauncherEndToEnd : public ::testing::Test {
 protected:
  LauncherEndToEnd() : port_(freePort()) {
    dataFolder_ = temp_ / "local" / "Pellora Lighting";
    // The booth's settings come from the data folder's .env, as on a user's computer.
    writeText(dataFolder_ / ".env", "PELLORA_PORT=" + std::to_string(port_) +
                                        "\nPELLORA_HOST=127.0.0.1\nPELLORA_ADMIN_PASSWORD=s3cret-from-env\n");
    // A stand-in browser opener that records what it was given.
    writeScript(
        temp_ / "bin" / "xdg-open",
        "#!/bin/sh\n{ echo \"address=$1\"; env; echo \"fds=$(ls /proc/self/fd | tr '\\n' ' ')\"; } > \"" +
            (temp_ / "opened.txt").string() + ".$$\"\n");
    environment_ = platform::currentEnvironment();
    // Inherited variables with this prefix could otherwise compete with the port and password
    // written to .env.
    platform::removeVariables(environment_,
                              [](std::string_view name) { return name.starts_with("PELLORA_"); });
    platform::setVariable(environment_, "LOCALAPPDATA", (temp_ / "local").string());
    // Shortcuts land in the test's own desktop and applications folders.
    std::filesystem::create_directories(temp_ / "Desktop");
    platform::setVariable(environment_, "HOME", (temp_ / "home").string());
    platform::setVariable(environment_, "XDG_DESKTOP_DIR", (temp_ / "Desktop").string());
    platform::setVariable(environment_, "XDG_DATA_HOME", (temp_ / "share").string());
    const char* path = std::getenv("PATH");
    platform::setVariable(environment_, "PATH",
                          (temp_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
  }
  // Runs after a failed ASSERT too, which leaves the test body early with the supervisor possibly
  // still serving. A destructor's body comes before its members are destroyed, so the processes
  // are ended while `temp_` still exists.
  ~LauncherEndToEnd() override { stopAll(temp_.path()); }

  std::filesystem::path versions() const { return dataFolder_ / "versions"; }
  // Each run of the opener script writes a file of its own, with the shell's process id as suffix
  // ("opened.txt.4711"), so the records are found by prefix and joined. The result is empty until
  // an opener has begun to write.
  std::string openerRecords() const {
    std::string all;
    for (const auto& name : namesIn(temp_.path())) {
      if (name.starts_with("opened.txt")) {
        all += readText(temp_ / name);
      }
    }
    return all;
  }

  TempFolder temp_;
  std::uint16_t port_;
  std::filesystem::path dataFolder_;
  std::vector<std::string> environment_;
};

// Follows one data folder through its whole life: first start, a look at what was unpacked and
// served, a second start beside the running console, and shutdown through the supervisor. Each
// stage relies on the state left by the one before, so their order matters.
TEST_F(LauncherEndToEnd, UnpacksStartsTheSupervisedConsoleAndReusesItOnTheSecondStart) {
  LauncherRun first = runLauncher({}, environment_);
  ASSERT_TRUE(first.status.has_value()) << "the launcher did not end";
  ASSERT_EQ(first.status->code, 0) << first.errorOutput << readText(dataFolder_ / "booth.log");
  EXPECT_LT(first.took, 15s);

  auto revisions = namesIn(versions());
  ASSERT_EQ(revisions.size(), 1u) << ::testing::PrintToString(revisions);
  const std::string revision = revisions.front();
  EXPECT_EQ(revision.size(), 40u);
  EXPECT_THAT(readText(versions() / revision / "booth-build.json"),
              ::testing::HasSubstr("\"revision\": \"" + revision));
  for (const auto& name : namesIn(dataFolder_)) {
    EXPECT_FALSE(name.starts_with(".startup-")) << "the startup folder goes when the launcher ends";
  }

  Response health = call(port_, Call("GET", "/api/health"));
  EXPECT_EQ(health.status, 200);
  // The package carries the fixture catalog the build made, and the console serves it.
  const std::filesystem::path catalog = versions() / revision / "public" / "catalog";
  ASSERT_TRUE(std::filesystem::is_regular_file(catalog / "index.json"));
  Response index = call(port_, Call("GET", "/catalog/index.json"));
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(index.body, readText(catalog / "index.json"));
  EXPECT_THAT(index.body, ::testing::StartsWith("{\"version\":\""));
  Response license = call(port_, Call("GET", "/catalog/license.txt"));
  EXPECT_EQ(license.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_THAT(license.body, ::testing::HasSubstr("Open Fixture Library"));
  // Supervised: the supervisor and its managed booth, both from the unpacked revision.
  EXPECT_EQ(processesUnder(versions() / revision).size(), 2u);

  // The browser opener got the address and nothing else of ours: no secret from .env, no booth
  // variables, no descriptor beyond its standard streams.
  // The opener runs detached; give it a moment to finish its record.
  std::string opened = openerRecords();
  // "fds=" is the last thing the script writes, so once it is there the address and the
  // environment are complete. Checking earlier would let the "must not contain" checks pass on an
  // empty record. The wait gives up after 100 rounds of 50 ms, 5 s.
  for (int i = 0; i < 100 && opened.find("fds=") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    opened = openerRecords();
  }
  EXPECT_THAT(opened, ::testing::HasSubstr("address=http://127.0.0.1:" + std::to_string(port_)));
  EXPECT_THAT(opened, ::testing::Not(::testing::HasSubstr("s3cret-from-env")));
  EXPECT_THAT(opened, ::testing::Not(::testing::HasSubstr("PELLORA_")));
  // ls itself holds 3, the folder it lists.
  EXPECT_THAT(opened, ::testing::HasSubstr("fds=0 1 2 3 \n"));

  LauncherRun second = runLauncher({}, environment_);
  ASSERT_TRUE(second.status.has_value());
  EXPECT_EQ(second.status->code, 0) << second.errorOutput;
  EXPECT_THAT(namesIn(versions()), ::testing::ElementsAre(revision));
  EXPECT_THAT(readText(dataFolder_ / "booth.log"),
              ::testing::HasSubstr("Opening the running Pellora Lighting booth."));
  EXPECT_EQ(call(port_, Call("GET", "/api/health")).status, 200);
  // The second supervisor and booth ended; the first pair still serves.
  for (int i = 0; i < 100 && processesUnder(versions() / revision).size() != 2; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(processesUnder(versions() / revision).size(), 2u);

  // A termination signal to the supervisor stops the managed booth, and with it the console.
  auto booth = processesUnder(versions() / revision);
  ASSERT_EQ(booth.size(), 2u);
  // The order of /proc entries says nothing about who started whom, so the parent link decides.
  // With pids {120, 118} and 118 the parent of 120, the comparison holds and booth[1] is the
  // supervisor; with {118, 120} it fails and booth[0] is taken.
  pid_t supervisor = parentOf(booth[0]) == booth[1] ? booth[1] : booth[0];
  ::kill(supervisor, SIGTERM);
  // The signal went to the supervisor alone, so an empty list within 200 rounds of 50 ms (10 s)
  // shows that the booth was stopped along with it.
  for (int i = 0; i < 200 && !processesUnder(versions() / revision).empty(); ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_THAT(processesUnder(versions() / revision), ::testing::IsEmpty());
  EXPECT_FALSE(portAccepts(port_));
}

TEST_F(LauncherEndToEnd, AConsoleThatCannotStartIsReportedWithTheLog) {
  writeText(dataFolder_ / ".env", "PELLORA_PORT=not-a-port\n");
  LauncherRun run = runLauncher({}, environment_);
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(run.status->code, 1);
  // Off Windows a message box is a line on standard error, and its question is answered No.
  EXPECT_EQ(run.errorOutput,
            "Pellora Lighting Booth: Add shortcuts to your Desktop and Start Menu?\n"
            "Pellora Lighting Booth: Invalid PELLORA_PORT.\n\nLog: " +
                (dataFolder_ / "booth.log").string() + "\n");
  EXPECT_EQ(readText(dataFolder_ / "shortcuts-choice.txt"), "skip");
  EXPECT_THAT(readText(dataFolder_ / "booth.log"), ::testing::HasSubstr("Invalid PELLORA_PORT."));
}

TEST_F(LauncherEndToEnd, CreateShortcutsCopiesTheLauncherAndPointsBothEntriesAtTheCopy) {
  LauncherRun run = runLauncher({"--create-shortcuts"}, environment_);
  ASSERT_TRUE(run.status.has_value());
  ASSERT_EQ(run.status->code, 0) << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "") << "no question and no warning";
  const auto copy = dataFolder_ / "Pellora Lighting Booth.exe";
  EXPECT_EQ(readText(copy), readText(PELLORA_LAUNCHER_BINARY));
  EXPECT_NE(std::filesystem::status(copy).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  EXPECT_TRUE(std::filesystem::exists(dataFolder_ / "Pellora Lighting Booth.ico"));
  EXPECT_EQ(readText(dataFolder_ / "shortcuts-choice.txt"), "installed");
  for (const auto& entry : {temp_ / "Desktop" / "Pellora Lighting Booth.desktop",
                            temp_ / "share" / "applications" / "Pellora Lighting Booth.desktop"}) {
    // Both entries must name the copy in the data folder, not the binary the test ran, so that
    // they do not depend on where that file stays.
    EXPECT_EQ(platform::desktopEntryProgram(readText(entry)), copy.string()) << entry;
  }

  // The entry's own command starts the copy, which finds the booth running and asks nothing.
  platform::ProcessOptions options;
  options.program = copy;
  options.environment = environment_;
  platform::TimedRun again = platform::runWithTimeLimit(options, 30s);
  ASSERT_TRUE(again.status.has_value());
  EXPECT_EQ(again.status->code, 0) << again.errorOutput;
  EXPECT_EQ(again.errorOutput, "");
  EXPECT_EQ(call(port_, Call("GET", "/api/health")).status, 200);
}

TEST_F(LauncherEndToEnd, TwoUpdateModeLaunchersUnpackTheSameRevisionAtOnce) {
  const std::string revision = readText(PELLORA_PACKAGE_REVISION_FILE);
  ASSERT_EQ(revision.size(), 40u);
  // Sized before the threads start, so each writes its own element and none moves. No lock is
  // needed, as the results are read only after the joins.
  std::vector<LauncherRun> runs(2);
  std::vector<std::thread> launchers;
  for (int i = 0; i < 2; ++i) {
    // `i` is captured by value, since the loop changes it while the threads may still be starting.
    launchers.emplace_back([&, i] {
      runs[static_cast<std::size_t>(i)] = runLauncher({"--prepare-update", revision}, environment_);
    });
  }
  // Both are joined before an ASSERT can leave the test, because destroying a joinable std::thread
  // ends the program.
  for (auto& launcher : launchers) {
    launcher.join();
  }
  for (const auto& run : runs) {
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(run.status->code, 0) << run.errorOutput;
    EXPECT_EQ(run.errorOutput, "");
  }
  EXPECT_THAT(namesIn(versions()), ::testing::ElementsAre(revision));
  EXPECT_TRUE(std::filesystem::exists(versions() / revision / "runtime" / "pellora-booth"));
  EXPECT_FALSE(std::filesystem::exists(dataFolder_ / "booth.log")) << "update mode starts nothing";
}

TEST_F(LauncherEndToEnd, PrepareUpdateRefusesAnythingButItsOwnRevision) {
  const std::string revision = readText(PELLORA_PACKAGE_REVISION_FILE);
  std::string upper = revision;
  for (auto& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::string other = revision;
  // Keeps the length and swaps one character for a different one: "a1..." becomes "b1...", "7f..."
  // becomes "af...". Only the value is wrong then, not the form.
  other[0] = other[0] == 'a' ? 'b' : 'a';
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"--prepare-update", other},
                                             {"--prepare-update", upper},
                                             {"--prepare-update"},
                                             {"--prepare-update", revision, "extra"}}) {
    LauncherRun run = runLauncher(arguments, environment_);
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(run.status->code, 1);
    EXPECT_EQ(run.errorOutput, "Pellora Lighting: the update file does not match the requested release\n");
  }
  // Checked after all four runs: a refusal has to come before anything is unpacked.
  EXPECT_FALSE(std::filesystem::exists(versions()));
}

}  // namespace
}  // namespace pellora::testing
