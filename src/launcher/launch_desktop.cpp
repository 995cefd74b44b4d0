#include "launcher/launch_desktop.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/json.hpp"
#include "common/utf8_path.hpp"
#include "platform/log_file.hpp"
#include "platform/package_layout.hpp"
#include "platform/private_files.hpp"
#include "platform/process.hpp"

namespace pellora::launcher {

namespace {

// Removes the folder on every way out, success included. Its absence also tells a late booth that
// nobody is waiting for its report.
class StartupFolder {
 public:
  explicit StartupFolder(std::filesystem::path path) : path_(std::move(path)) {}
  ~StartupFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string withLog(const std::string& text, const std::filesystem::path& log) {
  return text + "\n\nLog: " + log.string();
}

}  // namespace

// Whatever cannot be used yet gives nothing, so the caller simply polls again. An empty object
// does give a report, with `ready` false and no error, which the wait loop treats as no news.
std::optional<ReadyReport> readReadyFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    json::Value value = json::parse(text.str());
    if (!value.is_object()) {
      return std::nullopt;
    }
    ReadyReport report;
    if (const json::Value* ready = json::member(value, "ready")) {
      if (!ready->is_bool()) {
        return std::nullopt;
      }
      report.ready = ready->as_bool();
    }
    if (const json::Value* error = json::member(value, "error")) {
      auto textOf = json::stringOf(*error);
      if (!textOf) {
        return std::nullopt;
      }
      report.error = std::string(*textOf);
    }
    return report;
  } catch (const json::ParseError&) {
    // The booth may still be writing, so text that does not parse is no failure.
    return std::nullopt;
  }
}

void launchDesktop(const std::filesystem::path& runtime, const std::filesystem::path& entry,
                   const std::filesystem::path& dataFolder, std::vector<std::string> environment,
                   const LaunchSettings& settings) {
  platform::createPrivateFolders(dataFolder);
  StartupFolder startup(platform::createUniqueFolder(dataFolder, ".startup-"));
  std::filesystem::path readyFile = startup.path() / "status.json";
  std::filesystem::path logPath = dataFolder / platform::kBoothLogName;
  platform::OutputFile log = platform::OutputFile::openForAppend(logPath);

  platform::setVariable(environment, platform::kReadyFileVariable, utf8Text(readyFile));
  // The booth keeps the log within its bound itself, so it must know which file its streams are.
  platform::setVariable(environment, platform::kLogFileVariable, utf8Text(logPath));
  platform::ProcessOptions options;
  options.program = runtime;
  options.arguments = {std::string(platform::kEnvOption), utf8Text(entry)};
  options.workingFolder = dataFolder;
  options.environment = std::move(environment);
  options.input = platform::StandardStream::nullDevice();
  options.output = platform::StandardStream::to(log.native());
  options.error = platform::StandardStream::to(log.native());
  options.hidden = true;
  platform::Process booth = platform::startProcess(options);
  // The booth holds its own copy of the log; ours is not needed while waiting.
  log.close();

  auto deadline = std::chrono::steady_clock::now() + settings.deadline;
  auto nextTick = std::chrono::steady_clock::now() + settings.pollPeriod;
  std::optional<platform::ExitStatus> ended;
  for (;;) {
    if (auto report = readReadyFile(readyFile)) {
      if (!report->error.empty()) {
        throw std::runtime_error(withLog(report->error, logPath));
      }
      if (report->ready) {
        return;
      }
    }
    // The file is read once more after the exit is seen, so a booth that reported and then ended is
    // judged by its report.
    if (ended) {
      throw std::runtime_error(
          withLog("The booth exited before it started (" + ended->describe() + ").", logPath));
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      throw std::runtime_error(withLog("The booth is taking longer than expected to start.", logPath));
    }
    std::this_thread::sleep_until(std::min(nextTick, deadline));
    nextTick += settings.pollPeriod;
    ended = booth.tryWait();
  }
}

}  // namespace pellora::launcher
