// The Windows side of the serial port facility: SetupAPI lists the ports with their USB vendor, and
// each port is a COM device configured through its DCB.
#include <windows.h>
// setupapi.h needs the types windows.h declares first.
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <thread>
#include <vector>

#include "platform/comm_calls_windows.hpp"
#include "platform/wide_text.hpp"

namespace pellora::platform {

using Clock = std::chrono::steady_clock;

namespace {

constexpr DWORD kDmxBaud = 250000;
// The setup class of serial and parallel ports, {4D36E978-E325-11CE-BFC1-08002BE10318}.
constexpr GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

[[noreturn]] void failWith(DWORD error) {
  throw SerialError(systemErrorText(error));
}

// Forwards each call to the matching Win32 function and turns its BOOL into a bool. The reason for
// a failure stays in the thread's last-error value, so callers ask lastError() straight after a
// false result, before another system call can overwrite it.
class SystemCommCalls : public CommCalls {
 public:
  HANDLE open(const std::wstring& device) override {
    // Share mode 0 makes the open exclusive, and a device needs OPEN_EXISTING. Without
    // FILE_FLAG_OVERLAPPED, WriteFile blocks until it finishes or times out, which CommPort::write
    // relies on for its limit.
    return CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  bool getState(HANDLE port, DCB& state) override {
    state.DCBlength = sizeof state;
    return GetCommState(port, &state) != 0;
  }
  bool setState(HANDLE port, const DCB& state) override {
    DCB copy = state;
    return SetCommState(port, &copy) != 0;
  }
  bool setTimeouts(HANDLE port, const COMMTIMEOUTS& timeouts) override {
    COMMTIMEOUTS copy = timeouts;
    return SetCommTimeouts(port, &copy) != 0;
  }
  bool setBreak(HANDLE port) override { return SetCommBreak(port) != 0; }
  bool clearBreak(HANDLE port) override { return ClearCommBreak(port) != 0; }
  bool escape(HANDLE port, DWORD function) override { return EscapeCommFunction(port, function) != 0; }
  bool write(HANDLE port, const void* bytes, DWORD count, DWORD& written) override {
    return WriteFile(port, bytes, count, &written, nullptr) != 0;
  }
  bool outputQueue(HANDLE port, DWORD& queued) override {
    DWORD errors = 0;
    COMSTAT status{};
    // ClearCommError is used here for the status it fills in; the line errors it reports and
    // resets are dropped, because only the output queue matters to drain.
    if (!ClearCommError(port, &errors, &status)) return false;
    queued = status.cbOutQue;
    return true;
  }
  bool purge(HANDLE port, DWORD flags) override { return PurgeComm(port, flags) != 0; }
  void close(HANDLE port) override { CloseHandle(port); }
  DWORD lastError() override { return GetLastError(); }
};

// Owns the handle from construction on, but only refers to the calls object, which must therefore
// outlive the port.
class CommPort : public SerialPort {
 public:
  CommPort(CommCalls& calls, HANDLE handle) : calls_(calls), handle_(handle) {}
  ~CommPort() override { close(); }

  void setLineState(const SerialLineState& state) override {
    // Break, RTS and DTR are switched one after another, so a failure part-way throws with the
    // earlier changes already on the line.
    if (!(state.breakOn ? calls_.setBreak(handle_) : calls_.clearBreak(handle_)))
      failWith(calls_.lastError());
    if (!calls_.escape(handle_, state.rts ? SETRTS : CLRRTS)) failWith(calls_.lastError());
    if (!calls_.escape(handle_, state.dtr ? SETDTR : CLRDTR)) failWith(calls_.lastError());
  }

  void write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit) override {
    // A write on a port that stopped sending returns when its total time-out passes, with fewer
    // bytes written; the time-out is the caller's limit.
    COMMTIMEOUTS timeouts{};
    // MAXDWORD here with the other read fields at zero makes a read return at once with whatever
    // is buffered.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    // A zero constant with the zero multiplier would mean no write time-out at all, so a limit of
    // 0 or less becomes 1 ms. With the multiplier at zero the limit covers the whole write,
    // whatever its length.
    timeouts.WriteTotalTimeoutConstant =
        static_cast<DWORD>(std::clamp<long long>(limit.count(), 1, MAXDWORD - 1));
    if (!calls_.setTimeouts(handle_, timeouts)) failWith(calls_.lastError());
    DWORD written = 0;
    if (!calls_.write(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), written)) {
      failWith(calls_.lastError());
    }
    if (written < bytes.size()) throw SerialError("The interface stopped accepting data.");
  }

  void drain(std::chrono::milliseconds limit) override {
    // FlushFileBuffers would wait without limit on an adapter that stopped sending; polling the
    // driver's output queue keeps the wait bounded, as on the other systems.
    const auto deadline = Clock::now() + limit;
    for (;;) {
      DWORD queued = 0;
      // The queue is read before the clock, so an already empty queue succeeds even with a limit
      // of 0. Otherwise the loop sleeps 1 ms, or less when the deadline is nearer.
      if (!calls_.outputQueue(handle_, queued)) failWith(calls_.lastError());
      if (queued == 0) return;
      const auto now = Clock::now();
      if (now >= deadline) throw SerialError("The interface stopped sending data.");
      std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(1), deadline - now));
    }
  }

  void close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    // Queued bytes would hold the close on a hung adapter; discard them first.
    calls_.purge(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
    calls_.close(handle_);
    // Marks the port as closed, so a second close(), including the one from the destructor, does
    // nothing instead of closing a handle value that may have been reused.
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  CommCalls& calls_;
  HANDLE handle_;
};

// 8 data bits, 2 stop bits, no parity, no flow control of any kind, modem lines left to the caller.
void configureDmxLine(DCB& line) {
  line.BaudRate = kDmxBaud;
  line.ByteSize = 8;
  line.StopBits = TWOSTOPBITS;
  line.Parity = NOPARITY;
  line.fBinary = TRUE;
  line.fParity = FALSE;
  line.fOutxCtsFlow = FALSE;
  line.fOutxDsrFlow = FALSE;
  // DISABLE leaves the line off but still open to EscapeCommFunction; under handshake control the
  // driver would own it and setLineState would fail. The same holds for RTS below.
  line.fDtrControl = DTR_CONTROL_DISABLE;
  line.fRtsControl = RTS_CONTROL_DISABLE;
  line.fDsrSensitivity = FALSE;
  line.fTXContinueOnXoff = TRUE;
  line.fOutX = FALSE;
  line.fInX = FALSE;
  line.fErrorChar = FALSE;
  line.fNull = FALSE;
  // If this were set, a line error would stop further reads and writes until ClearCommError was
  // called.
  line.fAbortOnError = FALSE;
}

std::wstring registryText(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
  DWORD type = 0;
  DWORD size = 0;
  // The first call passes no buffer and is expected to fail; it only fills in the size in bytes. A
  // missing property leaves the size at 0.
  SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type, nullptr, 0, &size);
  if (size == 0) return {};
  // The size counts bytes, so 10 bytes give 5 characters plus 2 zeroed spare ones, enough room
  // even for an odd size.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
  if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type,
                                         reinterpret_cast<BYTE*>(buffer.data()), size, nullptr)) {
    return {};
  }
  // A multi-string keeps its inner terminators; they separate the ids.
  std::wstring text(buffer.data(), size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

std::wstring portName(HDEVINFO devices, SP_DEVINFO_DATA& device) {
  HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  wchar_t name[256] = {};
  // Holding back one wchar_t of the zeroed array guarantees a terminator, since registry strings
  // may be stored without one: 510 of the 512 bytes are offered, so at most 255 characters are
  // filled.
  DWORD size = sizeof name - sizeof(wchar_t);
  DWORD type = 0;
  LONG status = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  return name;
}

std::vector<SerialPortInfo> listCommPorts() {
  HDEVINFO devices = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) throw SerialUnavailable(kSerialUnavailable);
  std::vector<SerialPortInfo> ports;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    std::string name = fromWide(portName(devices, device));
    // The class also holds printer ports (LPT1).
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0) continue;
    SerialPortInfo info;
    info.path = name;
    std::string manufacturer = fromWide(registryText(devices, device, SPDRP_MFG));
    if (!manufacturer.empty()) info.manufacturer = manufacturer;
    // Stays empty for a port whose hardware ids carry no USB vendor, such as one built into the
    // mainboard.
    info.vendorId = vendorFromHardwareId(registryText(devices, device, SPDRP_HARDWAREID));
    ports.push_back(std::move(info));
  }
  SetupDiDestroyDeviceInfoList(devices);
  std::sort(ports.begin(), ports.end(),
            [](const SerialPortInfo& a, const SerialPortInfo& b) { return naturalLess(a.path, b.path); });
  return ports;
}

class CommFacility : public SerialFacility {
 public:
  std::vector<SerialPortInfo> listPorts() override { return listCommPorts(); }
  std::unique_ptr<SerialPort> open(const std::string& path) override {
    return openCommPort(path, systemCommCalls());
  }
};

}  // namespace

// The static object is created on first use and lasts until the program ends, which gives ports
// opened through it the lifetime their reference needs.
CommCalls& systemCommCalls() {
  static SystemCommCalls calls;
  return calls;
}

std::wstring commDeviceName(std::string_view path) {
  // COM3 becomes \\.\COM3. The device prefix is required from COM10 upwards, where the bare name
  // would be taken for a file, and works for the lower numbers too.
  return L"\\\\.\\" + toWide(path);
}

// Takes the first "VID_" in any letter case that is followed by four hex digits:
// USB\VID_1A86&PID_7523 gives "1a86". A marker with other characters after it is passed over and
// the search goes on.
std::optional<std::string> vendorFromHardwareId(std::wstring_view hardwareIds) {
  constexpr std::wstring_view kMarker = L"VID_";
  // The lengths are added on the left because subtracting them from the size would wrap around for
  // text shorter than 8 characters.
  for (std::size_t at = 0; at + kMarker.size() + 4 <= hardwareIds.size(); ++at) {
    bool marker = true;
    for (std::size_t i = 0; i < kMarker.size(); ++i) {
      marker = marker && std::towupper(hardwareIds[at + i]) == kMarker[i];
    }
    if (!marker) continue;
    std::wstring_view digits = hardwareIds.substr(at + kMarker.size(), 4);
    if (!std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return std::iswxdigit(c) != 0; }))
      continue;
    std::string vendor;
    for (wchar_t c : digits) vendor.push_back(static_cast<char>(std::tolower(static_cast<int>(c))));
    return vendor;
  }
  return std::nullopt;
}

std::unique_ptr<SerialPort> openCommPort(const std::string& path, CommCalls& calls) {
  HANDLE handle = calls.open(commDeviceName(path));
  if (handle == INVALID_HANDLE_VALUE) failWith(calls.lastError());
  // The port takes the handle before anything else can throw, so each failure below closes it on
  // the way out. The error code is read before that close can change it.
  auto port = std::make_unique<CommPort>(calls, handle);
  DCB line{};
  line.DCBlength = sizeof line;
  // Starting from the driver's current state keeps valid values in the fields configureDmxLine
  // does not set, such as the buffer thresholds.
  if (!calls.getState(handle, line)) failWith(calls.lastError());
  configureDmxLine(line);
  // Drivers refuse speeds they cannot make, so an accepted state is the line the DMX needs.
  if (!calls.setState(handle, line)) {
    throw SerialError("The port does not support 250000 baud with 8 data bits and 2 stop bits.");
  }
  // Drops bytes left from before the line was configured, so they neither go out ahead of the
  // first frame nor linger in the input.
  calls.purge(handle, PURGE_TXCLEAR | PURGE_RXCLEAR);
  return port;
}

std::shared_ptr<SerialFacility> systemSerialFacility() {
  return std::make_shared<CommFacility>();
}

}  // namespace pellora::platform
