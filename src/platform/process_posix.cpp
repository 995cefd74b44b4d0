/*
 * Starts child processes with fork and exec, follows them to their end and can capture what they
 * write. A start first builds everything in prepare, then forks; the child arranges its
 * descriptors in becomeChild while the parent blocks in awaitExec until the exec succeeds or an
 * errno arrives through a pipe. That is how a missing program becomes an exception in the parent.
 * A Process then holds the pid and, once the child is reaped, its cached status, which keeps later
 * calls from touching a pid the system may have reused.
 */
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/process.hpp"

extern char** environ;

namespace pellora::platform {

namespace {

[[noreturn]] void throwStartError(int error, const std::filesystem::path& program) {
  throw std::system_error(error, std::generic_category(), "cannot start " + program.string());
}

// Owns one descriptor and closes it on destruction; -1 means empty. Being move-only, it also keeps
// Prepared from being copied.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = -1;
  }

 private:
  int fd_;
};

std::string lookUp(std::string_view name, const std::vector<std::string>& environment) {
  std::string search = "/usr/local/bin:/usr/bin:/bin";
  for (const auto& entry : environment) {
    if (entry.starts_with("PATH=")) {
      // No break, so the last PATH entry wins.
      search = entry.substr(5);
    }
  }
  std::size_t at = 0;
  // With `<=` an empty last element still counts: for "/bin:" the second pass starts at 5, the
  // size, and finds an empty folder, which stands for the current one.
  while (at <= search.size()) {
    std::size_t end = search.find(':', at);
    if (end == std::string::npos) {
      end = search.size();
    }
    std::string folder = search.substr(at, end - at);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + std::string(name);
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    at = end + 1;
  }
  // With no match the bare name is left for execve to try, and its error is the one reported.
  return std::string(name);
}

ExitStatus statusOf(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

// Everything the child needs, prepared before fork: after fork only async-signal-safe calls run,
// because other threads of ours may hold locks that the child would never see released.
struct Prepared {
  std::string path;
  std::vector<std::string> argumentText;
  // Points into argumentText, as envp does into environmentText. Moving a Prepared keeps the
  // vectors' elements where they are, so the pointers stay valid.
  std::vector<char*> argv;
  std::vector<std::string> environmentText;
  std::vector<char*> envp;
  // Keeps the null device open until the child has duplicated it; `sources` holds just the number.
  Descriptor nullDevice;
  int sources[4] = {-1, -1, -1, -1};  // stdin, stdout, stderr, channel; -1: leave as inherited / none
  std::string workingFolder;
};

Prepared prepare(const ProcessOptions& options) {
  Prepared prepared;
  std::string program = options.program.string();
  prepared.path = program.find('/') == std::string::npos ? lookUp(program, options.environment) : program;
  prepared.argumentText.push_back(program);
  for (const auto& argument : options.arguments) {
    prepared.argumentText.push_back(argument);
  }
  // Pointers are taken only after the last push_back, because growth of the vector would move the
  // strings.
  for (auto& text : prepared.argumentText) {
    prepared.argv.push_back(text.data());
  }
  prepared.argv.push_back(nullptr);
  prepared.environmentText = options.environment;
  if (options.channel) {
    // An entry inherited from our own parent would compete with the new one. The 3 is the slot
    // where becomeChild places the channel.
    std::erase_if(prepared.environmentText, [](const std::string& entry) {
      return entry.starts_with(std::string(kChannelVariable) + "=");
    });
    prepared.environmentText.push_back(std::string(kChannelVariable) + "=3");
  }
  for (auto& text : prepared.environmentText) {
    prepared.envp.push_back(text.data());
  }
  prepared.envp.push_back(nullptr);
  const StandardStream* streams[3] = {&options.input, &options.output, &options.error};
  for (int i = 0; i < 3; ++i) {
    if (streams[i]->kind == StandardStream::Kind::nullDevice) {
      // Opened once and shared by all streams that want it.
      if (prepared.nullDevice.get() < 0) {
        prepared.nullDevice = Descriptor(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (prepared.nullDevice.get() < 0) {
          throwStartError(errno, options.program);
        }
      }
      prepared.sources[i] = prepared.nullDevice.get();
    } else if (streams[i]->kind == StandardStream::Kind::handle) {
      // The number is borrowed: the caller still owns the handle and must keep it open until the
      // start returns.
      prepared.sources[i] = streams[i]->handle;
    }
  }
  if (options.channel) {
    prepared.sources[3] = *options.channel;
  }
  if (options.workingFolder) {
    prepared.workingFolder = options.workingFolder->string();
  }
  return prepared;
}

// Sends errno as one int, the size awaitExec expects. _exit rather than exit keeps the child from
// flushing stdio buffers and running exit handlers copied from the parent.
[[noreturn]] void failInChild(int reportFd) {
  // Saved first, since the write may change errno.
  int error = errno;
  ssize_t ignored = ::write(reportFd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// Runs in the child after fork: lays the standard streams and the channel onto 0-3, closes every
// other descriptor and executes the program. Reports a failure's errno through `reportFd`.
[[noreturn]] void becomeChild(const Prepared& prepared, int reportFd) {
  // Reset what the parent may have changed, so the program starts with default signal handling.
  sigset_t none;
  sigemptyset(&none);
  // The signal mask and ignored signals survive an exec, hence the reset of both.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP}) {
    ::signal(sig, SIG_DFL);
  }
  // First copy every source above the slots, so that laying one down never overwrites another.
  int copies[4] = {-1, -1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    if (prepared.sources[i] >= 0) {
      // With sources 1 and 0 for input and output, copying 1 straight onto 0 would destroy the
      // original 0 before output could use it. Duplicates at 10 or higher stay clear of the slots
      // 0-3 and of the report pipe's place.
      copies[i] = ::fcntl(prepared.sources[i], F_DUPFD_CLOEXEC, 10);
      if (copies[i] < 0) {
        failInChild(reportFd);
      }
    }
  }
  // The pipe itself may have a low number if the parent ran with standard streams closed.
  int report = ::fcntl(reportFd, F_DUPFD_CLOEXEC, 10);
  if (report < 0) {
    failInChild(reportFd);
  }
  // With a channel the slots are 0-3, the report pipe goes to 4 and closing starts at 5; without
  // one these are 0-2, 3 and 4.
  int slots = prepared.sources[3] >= 0 ? 4 : 3;
  for (int i = 0; i < slots; ++i) {
    // dup2 leaves close-on-exec off on the new number, so the slots survive the exec. A copy of -1
    // leaves the parent's stream in place.
    if (copies[i] >= 0 && ::dup2(copies[i], i) < 0) {
      failInChild(report);
    }
  }
  // The report pipe goes right after the slots; everything above it is closed.
  if (::dup2(report, slots) < 0 || ::fcntl(slots, F_SETFD, FD_CLOEXEC) < 0) {
    failInChild(report);
  }
  // Close-on-exec had to be set again on this number after dup2; it makes a successful exec close
  // the pipe and end the parent's read.
  report = slots;
  if (::close_range(static_cast<unsigned>(slots + 1), ~0U, 0) != 0) {
    // Where close_range is refused, each possible number is closed in turn, up to 1024 if the
    // limit is unknown.
    long limit = ::sysconf(_SC_OPEN_MAX);
    for (long fd = slots + 1; fd < (limit > 0 ? limit : 1024); ++fd) {
      ::close(static_cast<int>(fd));
    }
  }
  // Done before the exec, so a relative program path such as "./tool" is resolved from the working
  // folder.
  if (!prepared.workingFolder.empty() && ::chdir(prepared.workingFolder.c_str()) != 0) {
    failInChild(report);
  }
  ::execve(prepared.path.c_str(), prepared.argv.data(), prepared.envp.data());
  // execve returns only on failure.
  failInChild(report);
}

// Waits for the child's exec: nothing arrives on success (the pipe closes on exec), the errno of the
// failure otherwise.
int awaitExec(int readFd) {
  int error = 0;
  for (;;) {
    ssize_t got = ::read(readFd, &error, sizeof error);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
  }
}

pid_t waitFor(pid_t pid, int* raw) {
  for (;;) {
    pid_t done = ::waitpid(pid, raw, 0);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    return done;
  }
}

// Forks with a close-on-exec pipe through which a child that cannot exec reports its errno.
pid_t forkReporting(const std::filesystem::path& program, Descriptor& reportRead, Descriptor& reportWrite) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    throwStartError(errno, program);
  }
  // Owned before the fork, so a failed fork closes both ends when the exception unwinds.
  reportRead = Descriptor(report[0]);
  reportWrite = Descriptor(report[1]);
  pid_t pid = ::fork();
  if (pid < 0) {
    throwStartError(errno, program);
  }
  return pid;
}

}  // namespace

Process startProcess(const ProcessOptions& options) {
  Prepared prepared = prepare(options);
  Descriptor reportRead;
  Descriptor reportWrite;
  pid_t pid = forkReporting(options.program, reportRead, reportWrite);
  if (pid == 0) {
    becomeChild(prepared, reportWrite.get());
  }
  // The parent's own write end must go first; while it is open, awaitExec would never see the end
  // of the pipe.
  reportWrite.reset();
  if (int error = awaitExec(reportRead.get())) {
    int raw = 0;
    // The failed child has already left with 127; reaping it here avoids a zombie, as no Process
    // will exist for it.
    waitFor(pid, &raw);
    throwStartError(error, options.program);
  }
  Process process;
  process.pid_ = pid;
  return process;
}

void startDetached(const ProcessOptions& options) {
  Prepared prepared = prepare(options);
  Descriptor reportRead;
  Descriptor reportWrite;
  pid_t middle = forkReporting(options.program, reportRead, reportWrite);
  if (middle == 0) {
    // The grandchild is adopted by init, which reaps it; its own session keeps our signals away.
    ::setsid();
    // The second fork makes the program an orphan once the middle process exits.
    pid_t child = ::fork();
    if (child < 0) {
      failInChild(reportWrite.get());
    }
    if (child == 0) {
      becomeChild(prepared, reportWrite.get());
    }
    ::_exit(0);
  }
  reportWrite.reset();
  // The grandchild holds the write end too, so this lasts until its exec, not just until the
  // middle process exits.
  int error = awaitExec(reportRead.get());
  int raw = 0;
  // Reaps the middle process before any throw, so neither outcome leaves a zombie.
  waitFor(middle, &raw);
  if (error) {
    throwStartError(error, options.program);
  }
}

Process::Process(Process&& other) noexcept : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}

Process& Process::operator=(Process&& other) noexcept {
  // The child held before is neither ended nor waited for; this object just forgets it.
  pid_ = std::exchange(other.pid_, -1);
  status_ = other.status_;
  return *this;
}

// A child that is never waited for stays a zombie until we exit; that is the caller's choice (the
// launcher leaves the booth running on purpose).
Process::~Process() = default;

std::optional<ExitStatus> Process::tryWait() {
  if (status_ || pid_ < 0) {
    return status_;
  }
  int raw = 0;
  // WNOHANG gives 0 while the child runs, so status_ stays empty and the caller can ask again.
  pid_t done = ::waitpid(pid_, &raw, WNOHANG);
  if (done == pid_) {
    status_ = statusOf(raw);
  }
  return status_;
}

ExitStatus Process::wait() {
  if (!status_ && pid_ >= 0) {
    int raw = 0;
    if (waitFor(pid_, &raw) == pid_) {
      status_ = statusOf(raw);
    } else {
      // The child could not be waited for, for instance because it was reaped elsewhere. The
      // stored blank status stops further attempts and does not count as success.
      status_ = ExitStatus{};
    }
  }
  return status_.value_or(ExitStatus{});
}

void Process::kill() {
  // Once the child is reaped its pid may belong to another process. A pid of -1 must not get
  // through either, as kill would then signal every process it may reach.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
  }
}

void Process::terminate() {
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGTERM);
  }
}

long Process::id() const {
  return pid_;
}

NativeHandle Process::nativeHandle() const {
  return pid_;
}

TimedRun runWithTimeLimit(ProcessOptions options, std::chrono::milliseconds limit, Capture capture) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    throwStartError(errno, options.program);
  }
  Descriptor readEnd(pipe[0]);
  Descriptor writeEnd(pipe[1]);
  options.error = StandardStream::to(writeEnd.get());
  if (capture == Capture::outputAndError) {
    // Both streams share one pipe, so their text is mixed in the order it was written.
    options.output = options.error;
  }
  Process process = startProcess(options);
  // Without this the pipe would never report its end, since we would still count as a writer.
  writeEnd.reset();
  TimedRun run;
  auto deadline = std::chrono::steady_clock::now() + limit;
  bool open = true;
  // Waits up to waitMs for output and reads one piece. True means that bytes arrived; the end of
  // the pipe or a real error clears `open`.
  auto readSome = [&](int waitMs) {
    pollfd watch{readEnd.get(), POLLIN, 0};
    if (::poll(&watch, 1, waitMs) <= 0) {
      return false;
    }
    char buffer[4096];
    ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
    if (got > 0) {
      // The size is tested before appending, so the text can reach 65535 + 4096 = 69631 bytes.
      // Later output is read and dropped, since a full pipe would block the child.
      if (run.errorOutput.size() < 64 * 1024) {
        run.errorOutput.append(buffer, static_cast<std::size_t>(got));
      }
      return true;
    }
    if (got == 0 || errno != EINTR) {
      open = false;
    }
    return false;
  };
  for (;;) {
    // Asked before the deadline is checked, so a child that has ended by then still gets its
    // status.
    if (auto status = process.tryWait()) {
      // A grandchild may still hold the pipe open: take what is there and stop.
      while (open && readSome(0)) {
      }
      run.status = status;
      return run;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // The kill is followed by a wait to reap the child; run.status stays empty, which tells the
      // caller that the limit was hit.
      process.kill();
      process.wait();
      return run;
    }
    // At most 20 ms per pass, so an exit is noticed soon even without output: 250 ms left gives
    // 20, 7 left gives 7.
    int slice = static_cast<int>(std::min<long long>(left.count(), 20));
    if (open) {
      readSome(slice);
    } else {
      ::usleep(static_cast<useconds_t>(slice) * 1000);
    }
  }
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

std::optional<NativeHandle> takeInheritedChannel() {
  const char* value = std::getenv(std::string(kChannelVariable).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  char* end = nullptr;
  long fd = std::strtol(value, &end, 10);
  ::unsetenv(std::string(kChannelVariable).c_str());
  // Refuses text that is not wholly a number, values too large for the cast below and numbers that
  // are not open descriptors.
  if (end == value || *end != '\0' || fd < 0 || fd > 1'000'000 ||
      ::fcntl(static_cast<int>(fd), F_GETFD) < 0) {
    return std::nullopt;
  }
  // Our own children must not inherit it.
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
}

}  // namespace pellora::platform
#endif
