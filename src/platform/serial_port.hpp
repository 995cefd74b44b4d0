// Serial ports for DMX over a USB serial adapter. Asio's serial_port cannot reach 250000 baud, hold a
// break, switch RTS/DTR, wait for the transmitter to empty or list ports with their USB vendor, so
// the console talks to the system directly behind this small interface. The POSIX side is real; the
// transports and their tests only ever see the interface, so a recording fake can stand in for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::platform {

// A failure of a port operation; what() is the system's own message ("Device or resource busy").
class SerialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system offers no serial-port support at all; what() starts with kSerialUnavailable.
class SerialUnavailable : public SerialError {
 public:
  using SerialError::SerialError;
};

inline constexpr const char* kSerialUnavailable =
    "USB serial support is unavailable. Restore the serial-port support of this installation and restart "
    "the desktop console.";

struct SerialPortInfo {
  std::string path;
  std::optional<std::string> manufacturer;
  std::optional<std::string> vendorId;  // as the system writes it, e.g. "0403"
};

struct SerialLineState {
  bool breakOn = false;
  bool rts = false;
  bool dtr = false;
};

// An open port: 250000 baud, 8 data bits, 2 stop bits, no parity, no flow control, exclusive.
// Every operation either finishes within its time limit or throws SerialError, so a hung adapter
// can cost the caller time but never its thread.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  virtual void setLineState(const SerialLineState& state) = 0;
  // Returns once every byte has been accepted by the driver.
  virtual void write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit) = 0;
  // Returns once the driver holds no more bytes for the line.
  virtual void drain(std::chrono::milliseconds limit) = 0;
  // Discards whatever is still queued, then releases the port. Safe to call twice.
  virtual void close() = 0;
};

class SerialFacility {
 public:
  virtual ~SerialFacility() = default;
  // Every serial port of the system, in natural order of path. Throws SerialUnavailable.
  virtual std::vector<SerialPortInfo> listPorts() = 0;
  // Throws SerialError with the system's message (or SerialUnavailable).
  virtual std::unique_ptr<SerialPort> open(const std::string& path) = 0;
};

// This system's serial ports.
std::shared_ptr<SerialFacility> systemSerialFacility();

// Numbers inside names compare by value, so COM2 comes before COM10; letters ignore case.
bool naturalLess(std::string_view a, std::string_view b);

#ifndef _WIN32
// Ports as Linux describes them under ttyClassFolder (normally /sys/class/tty): every tty backed by
// a device, named devFolder/<name>, with the USB manufacturer and vendor id of the USB device it
// belongs to. Sorted naturally. Throws SerialUnavailable when the folder cannot be read.
std::vector<SerialPortInfo> listTtyPorts(const std::filesystem::path& ttyClassFolder = "/sys/class/tty",
                                         const std::string& devFolder = "/dev");

// Opens a tty with the DMX line settings, exclusively. Throws SerialError.
std::unique_ptr<SerialPort> openTtyPort(const std::string& path);
#endif

}  // namespace pellora::platform
