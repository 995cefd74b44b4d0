// Starting child processes that inherit exactly what they are given: their three standard streams
// and, for the managed booth, one message channel. Nothing else the parent holds (the booth log, a
// channel meant for another child, sockets) reaches them, whatever its inheritance flag says.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/private_files.hpp"

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace pellora::platform {

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
  std::optional<int> code;
  int signal = 0;

  bool success() const { return code == 0; }
  // "<nil>" for a clean exit, "exit status 3", or "signal: killed" / "signal: terminated".
  std::string describe() const;
};

struct StandardStream {
  enum class Kind { nullDevice, inherit, handle };
  Kind kind = Kind::nullDevice;
  NativeHandle handle{};

  static StandardStream nullDevice() { return {}; }
  static StandardStream inherit() { return {Kind::inherit, {}}; }
  static StandardStream to(NativeHandle handle) { return {Kind::handle, handle}; }
};

// The variable that tells a child which of its handles is the message channel.
inline constexpr std::string_view kChannelVariable = "PELLORA_MESSAGE_CHANNEL";

struct ProcessOptions {
  // A path; on POSIX a bare name is looked up on the PATH of `environment`.
  std::filesystem::path program;
  std::vector<std::string> arguments;  // after the program
  std::optional<std::filesystem::path> workingFolder;
  std::vector<std::string> environment;  // the child's whole environment, "NAME=value"
  StandardStream input, output, error;
  // The child's end of a message channel; its handle is named in kChannelVariable.
  std::optional<NativeHandle> channel;
  // Windows: no window and no console (SW_HIDE, CREATE_NO_WINDOW). Ignored elsewhere.
  bool hidden = true;
};

class Process {
 public:
  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();

  // The exit status once the child has ended; never blocks.
  std::optional<ExitStatus> tryWait();
  ExitStatus wait();
  // Ends the child at once (SIGKILL, TerminateProcess). Does nothing once it has ended.
  void kill();
  // Sends the termination request (SIGTERM); on Windows the same as kill().
  void terminate();
  long id() const;
  NativeHandle nativeHandle() const;

 private:
  friend Process startProcess(const ProcessOptions& options);
#ifdef _WIN32
  void* handle_ = nullptr;
  unsigned long id_ = 0;
#else
  pid_t pid_ = -1;
#endif
  std::optional<ExitStatus> status_;
};

// Starts the child; throws std::system_error with the system's text when it cannot be started
// (a missing program included).
Process startProcess(const ProcessOptions& options);

// Starts a child that nobody waits for (the browser opener): it leaves no zombie behind and outlives
// us. Throws like startProcess.
void startDetached(const ProcessOptions& options);

struct TimedRun {
  std::optional<ExitStatus> status;  // absent when the time limit ended it
  std::string errorOutput;           // what it wrote on standard error (and output, when captured)
};

enum class Capture { error, outputAndError };

// Runs the child with standard error (or both streams, into one text) captured and waits at most
// `limit`; a child still running then is killed. The captured streams' options are ignored.
TimedRun runWithTimeLimit(ProcessOptions options, std::chrono::milliseconds limit,
                          Capture capture = Capture::error);

// This process's environment as "NAME=value" entries.
std::vector<std::string> currentEnvironment();
// Sets (replacing every earlier entry of that name) or removes one variable.
void setVariable(std::vector<std::string>& environment, std::string_view name, std::string_view value);
void removeVariables(std::vector<std::string>& environment,
                     const std::function<bool(std::string_view name)>& matches);

// In a child: the message channel its parent handed over, taken out of the environment so that it
// is not passed further. Nothing when there is none.
std::optional<NativeHandle> takeInheritedChannel();

}  // namespace pellora::platform
