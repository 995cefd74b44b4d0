/*
 * Starts child processes through CreateProcessW, waits for them and can capture what they write.
 * launch does the work for both kinds of start: it picks the standard handles, restricts
 * inheritance to a list, builds the command line and environment block, and cleans up whether or
 * not the start succeeded. startProcess puts the resulting handle into a Process, which closes it
 * on destruction without ending the child. runWithTimeLimit builds on that, with a second thread
 * emptying the output pipe while the first waits.
 */
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/process.hpp"
#include "platform/wide_text.hpp"

namespace pellora::platform {

namespace {

[[noreturn]] void throwStartError(DWORD error, const std::filesystem::path& program) {
  throw std::system_error(static_cast<int>(error), std::system_category(),
                          "cannot start " + program.string());
}

// CommandLineToArgvW's quoting rules, in reverse.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
  // Plain text goes in as it is. An empty argument must be quoted, as "" is the only way to keep
  // it from vanishing.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  // No end test here: the check after the backslash count leaves the loop.
  for (auto it = argument.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != argument.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == argument.end()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      // Doubled, plus one to escape the quote itself: one backslash before a quote becomes three.
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      // Backslashes not followed by a quote are literal and stay as they are.
      line.append(backslashes, L'\\');
    }
    line += *it;
  }
  line += L'"';
}

// The process handle is open, and whoever receives this must close it.
struct Started {
  HANDLE process;
  DWORD id;
};

// Only the handles in the list are inherited (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), even though
// bInheritHandles must be TRUE for the list to apply; each is made inheritable just for this call.
Started launch(const ProcessOptions& options, DWORD extraFlags) {
  HANDLE nullDevice = INVALID_HANDLE_VALUE;
  // Opens the null device on first use and hands the same handle to further streams.
  auto nullHandle = [&]() {
    if (nullDevice == INVALID_HANDLE_VALUE) {
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      nullDevice = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherit, OPEN_EXISTING, 0, nullptr);
    }
    return nullDevice;
  };
  HANDLE std[3];
  const StandardStream* streams[3] = {&options.input, &options.output, &options.error};
  DWORD standardIds[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    switch (streams[i]->kind) {
      case StandardStream::Kind::nullDevice:
        std[i] = nullHandle();
        break;
      case StandardStream::Kind::inherit:
        std[i] = GetStdHandle(standardIds[i]);
        break;
      case StandardStream::Kind::handle:
        std[i] = static_cast<HANDLE>(streams[i]->handle);
        break;
    }
  }
  std::vector<HANDLE> inherited;
  for (HANDLE handle : std) {
    // GetStdHandle can yield null or an invalid handle, which cannot be inherited. A handle used
    // for two streams is listed once.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) {
      inherited.push_back(handle);
    }
  }
  std::vector<std::string> environment = options.environment;
  if (options.channel) {
    inherited.push_back(static_cast<HANDLE>(*options.channel));
    // An inherited handle has the same value in the child, so its decimal text is enough for
    // takeInheritedChannel to rebuild it.
    setVariable(environment, kChannelVariable,
                std::to_string(reinterpret_cast<std::uintptr_t>(*options.channel)));
  }
  for (HANDLE handle : inherited) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }

  // An empty list is refused by the system; with nothing to hand over nothing is inherited at all.
  const bool inherits = !inherited.empty();
  SIZE_T size = 0;
  // This first call is expected to fail; it only reports the size needed.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    throwStartError(GetLastError(), options.program);
  }
  // The attribute keeps a pointer to this array, so `inherited` must not change or go away before
  // the process is created.
  if (inherits &&
      !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    throwStartError(error, options.program);
  }

  STARTUPINFOEXW startup{};
  // The size of the extended structure, which together with EXTENDED_STARTUPINFO_PRESENT makes the
  // system look at the attribute list.
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = std[0];
  startup.StartupInfo.hStdOutput = std[1];
  startup.StartupInfo.hStdError = std[2];
  startup.lpAttributeList = attributes;
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | extraFlags;
  if (options.hidden) {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    flags |= CREATE_NO_WINDOW;
  }

  std::wstring program = options.program.wstring();
  std::wstring commandLine;
  // By convention the program is also the first argument.
  appendQuoted(commandLine, program);
  for (const auto& argument : options.arguments) {
    commandLine += L' ';
    appendQuoted(commandLine, toWide(argument));
  }
  std::wstring block;
  for (const auto& entry : environment) {
    block += toWide(entry);
    block += L'\0';
  }
  // A second terminator ends the block: A=1 and B=2 become A=1\0B=2\0\0.
  block += L'\0';
  std::wstring folder = options.workingFolder ? options.workingFolder->wstring() : std::wstring();

  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer, not a
  // constant.
  BOOL started =
      CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, inherits ? TRUE : FALSE, flags,
                     block.data(), folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &info);
  // Read before the cleanup calls below can replace it.
  DWORD error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  for (HANDLE handle : inherited) {
    // The caller's handles lose the inherit flag again, even after a failed start; the null device
    // is ours and is closed instead.
    if (handle != nullDevice) {
      SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    }
  }
  if (nullDevice != INVALID_HANDLE_VALUE) {
    CloseHandle(nullDevice);
  }
  if (!started) {
    throwStartError(error, options.program);
  }
  // The thread handle is not needed; the process handle goes to the caller.
  CloseHandle(info.hThread);
  return {info.hProcess, info.dwProcessId};
}

ExitStatus exitStatusOf(HANDLE process) {
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  ExitStatus status;
  // Windows reports no signals, so `code` is set even for a killed child, which shows the 1 given
  // to TerminateProcess.
  status.code = static_cast<int>(code);
  return status;
}

}  // namespace

Process startProcess(const ProcessOptions& options) {
  Started started = launch(options, 0);
  Process process;
  process.handle_ = started.process;
  process.id_ = started.id;
  return process;
}

void startDetached(const ProcessOptions& options) {
  Started started = launch(options, DETACHED_PROCESS);
  // Closing the handle does not end the child; it only gives up our means to wait for it.
  CloseHandle(started.process);
}

Process::Process(Process&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), id_(other.id_), status_(other.status_) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // Releases the handle held before; the child behind it keeps running.
    if (handle_ != nullptr) {
      CloseHandle(handle_);
    }
    handle_ = std::exchange(other.handle_, nullptr);
    id_ = other.id_;
    status_ = other.status_;
  }
  return *this;
}

Process::~Process() {
  if (handle_ != nullptr) {
    CloseHandle(handle_);
  }
}

std::optional<ExitStatus> Process::tryWait() {
  // A timeout of 0 makes this a poll. The status is read only after the process has ended, since a
  // running one reports a placeholder code.
  if (!status_ && handle_ != nullptr && WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0) {
    status_ = exitStatusOf(handle_);
  }
  return status_;
}

ExitStatus Process::wait() {
  if (!status_ && handle_ != nullptr) {
    WaitForSingleObject(handle_, INFINITE);
    status_ = exitStatusOf(handle_);
  }
  return status_.value_or(ExitStatus{});
}

void Process::kill() {
  if (!status_ && handle_ != nullptr) {
    TerminateProcess(handle_, 1);
  }
}

void Process::terminate() {
  kill();
}

long Process::id() const {
  return static_cast<long>(id_);
}

NativeHandle Process::nativeHandle() const {
  // Still owned by this object: the caller must neither close it nor use it after the Process is
  // gone.
  return handle_;
}

TimedRun runWithTimeLimit(ProcessOptions options, std::chrono::milliseconds limit, Capture capture) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  // Both ends start non-inheritable; launch opens up just the write end, so the child never holds
  // the read end.
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
    throwStartError(GetLastError(), options.program);
  }
  options.error = StandardStream::to(writeEnd);
  if (capture == Capture::outputAndError) {
    options.output = options.error;
  }
  Process process;
  // The pipe ends are bare handles here, so a failed start has to close them by hand.
  try {
    process = startProcess(options);
  } catch (...) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    throw;
  }
  // Only the child's side may keep the pipe open, or the reader would not see its end.
  CloseHandle(writeEnd);
  TimedRun run;
  // Reading must go on during the wait: a child that fills the pipe would block and run into the
  // limit.
  std::thread reader([&run, readEnd] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      // Tested before appending, so the text may reach 69631 bytes; the rest is read but dropped
      // to keep the child moving.
      if (run.errorOutput.size() < 64 * 1024) {
        run.errorOutput.append(buffer, got);
      }
    }
  });
  DWORD waited =
      WaitForSingleObject(static_cast<HANDLE>(process.nativeHandle()), static_cast<DWORD>(limit.count()));
  if (waited != WAIT_OBJECT_0) {
    process.kill();
  }
  // TerminateProcess returns before the process is gone, so the wait is needed after a kill too.
  ExitStatus status = process.wait();
  CancelIoEx(readEnd, nullptr);
  CloseHandle(readEnd);
  // The thread writes to `run` through a reference, so it must finish before `run` is returned.
  reader.join();
  // After a timeout wait() still gave a code, but it came from our kill, so the status is left
  // absent.
  if (waited == WAIT_OBJECT_0) {
    run.status = status;
  }
  return run;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a row of terminated strings closed by an empty one, so each step skips the text
  // and its terminator.
  for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
    entries.push_back(fromWide(entry));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

std::optional<NativeHandle> takeInheritedChannel() {
  const char* value = std::getenv(std::string(kChannelVariable).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  char* end = nullptr;
  unsigned long long number = std::strtoull(value, &end, 10);
  // Worked out before the variable is removed, because `value` and `end` point into its text.
  // "12x" is refused, as `end` stops at the x.
  bool valid = end != value && *end == '\0';
  SetEnvironmentVariableW(toWide(kChannelVariable).c_str(), nullptr);
  // The C runtime keeps its own copy of the environment, which getenv reads, so the variable is
  // cleared there as well.
  _putenv_s(std::string(kChannelVariable).c_str(), "");
  if (!valid) {
    return std::nullopt;
  }
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
  // Our own children must not inherit it.
  if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0)) {
    return std::nullopt;
  }
  return handle;
}

}  // namespace pellora::platform
#endif
