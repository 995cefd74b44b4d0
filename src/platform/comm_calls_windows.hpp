// The Win32 communication calls behind a Windows serial port, as an interface: the port's logic runs
// unchanged against a recording stand-in in tests, since no machine offers a COM port to test with.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial_port.hpp"

namespace pellora::platform {

class CommCalls {
 public:
  virtual ~CommCalls() = default;
  // CreateFileW for reading and writing, not shared, not inherited. INVALID_HANDLE_VALUE on failure.
  virtual HANDLE open(const std::wstring& device) = 0;
  virtual bool getState(HANDLE port, DCB& state) = 0;
  virtual bool setState(HANDLE port, const DCB& state) = 0;
  virtual bool setTimeouts(HANDLE port, const COMMTIMEOUTS& timeouts) = 0;
  virtual bool setBreak(HANDLE port) = 0;
  virtual bool clearBreak(HANDLE port) = 0;
  // EscapeCommFunction: SETRTS, CLRRTS, SETDTR or CLRDTR.
  virtual bool escape(HANDLE port, DWORD function) = 0;
  virtual bool write(HANDLE port, const void* bytes, DWORD count, DWORD& written) = 0;
  // The bytes the driver still holds for the line (ClearCommError's cbOutQue).
  virtual bool outputQueue(HANDLE port, DWORD& queued) = 0;
  virtual bool purge(HANDLE port, DWORD flags) = 0;
  virtual void close(HANDLE port) = 0;
  virtual DWORD lastError() = 0;
};

// The real calls.
CommCalls& systemCommCalls();

// "COM3" as the device name CreateFileW needs for every port number ("\\.\COM3").
std::wstring commDeviceName(std::string_view path);

// The USB vendor id ("0403") in a device's hardware ids, e.g. "FTDIBUS\COMPORT&VID_0403&PID_6001".
std::optional<std::string> vendorFromHardwareId(std::wstring_view hardwareIds);

// Opens a port with the DMX line settings through the given calls. Throws SerialError.
std::unique_ptr<SerialPort> openCommPort(const std::string& path, CommCalls& calls);

}  // namespace pellora::platform

#endif
