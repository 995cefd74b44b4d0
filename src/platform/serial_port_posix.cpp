// The tty side of the serial port facility. DMX needs 250000 baud, which the classic termios speed
// table cannot express, so the line is configured through termios2 (BOTHER) with raw ioctls; the
// kernel header that declares termios2 cannot be mixed with <termios.h>, hence no libc termios here.
#ifndef _WIN32

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

#include "platform/serial_port.hpp"

namespace pellora::platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned kDmxBaud = 250000;

std::string systemMessage(int error) {
  return std::generic_category().message(error);
}

[[noreturn]] void failWith(int error) {
  throw SerialError(systemMessage(error));
}

std::optional<std::string> readAttribute(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// The USB device a tty belongs to is the nearest ancestor of its device folder that has idVendor
// (the tty hangs off a USB interface, which hangs off the device).
void addUsbDetails(const fs::path& deviceLink, SerialPortInfo& info) {
  std::error_code ec;
  fs::path folder = fs::canonical(deviceLink, ec);
  if (ec) return;
  for (int depth = 0; depth < 8 && folder.has_relative_path(); ++depth) {
    if (fs::exists(folder / "idVendor", ec)) {
      info.vendorId = readAttribute(folder / "idVendor");
      info.manufacturer = readAttribute(folder / "manufacturer");
      return;
    }
    if (folder.filename() == "devices") return;
    folder = folder.parent_path();
  }
}

class TtyPort : public SerialPort {
 public:
  explicit TtyPort(int fd) : fd_(fd) {}
  ~TtyPort() override { close(); }

  void setLineState(const SerialLineState& state) override {
    if (::ioctl(fd_, state.breakOn ? TIOCSBRK : TIOCCBRK) != 0) failWith(errno);
    int raise = 0;
    int lower = 0;
    (state.rts ? raise : lower) |= TIOCM_RTS;
    (state.dtr ? raise : lower) |= TIOCM_DTR;
    setModemBits(TIOCMBIS, raise);
    setModemBits(TIOCMBIC, lower);
  }

  void write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit) override {
    const auto deadline = Clock::now() + limit;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (written > 0) {
        done += static_cast<std::size_t>(written);
        continue;
      }
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) failWith(errno);
      // The driver's buffer is full: wait for room, but never longer than the caller allows.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) throw SerialError("The interface stopped accepting data.");
      pollfd wanted{fd_, POLLOUT, 0};
      if (::poll(&wanted, 1, static_cast<int>(left)) < 0 && errno != EINTR) failWith(errno);
    }
  }

  void drain(std::chrono::milliseconds limit) override {
    // tcdrain would wait without limit on an adapter that stopped sending; polling the output queue
    // keeps the wait bounded. The few bytes still inside the adapter's own FIFO when the queue is
    // empty are covered by the caller, which never breaks the line before the frame's wire time.
    const auto deadline = Clock::now() + limit;
    for (;;) {
      int queued = 0;
      if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) failWith(errno);
      if (queued <= 0) return;
      const auto now = Clock::now();
      if (now >= deadline) throw SerialError("The interface stopped sending data.");
      std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(1), deadline - now));
    }
  }

  void close() override {
    if (fd_ < 0) return;
    // Whatever is still queued would make close() wait for the driver's closing time (30 s by
    // default) on a hung adapter; discarding it first keeps close prompt.
    ::ioctl(fd_, TCFLSH, TCOFLUSH);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  void setModemBits(unsigned long request, int bits) {
    if (bits == 0) return;
    // Ports without modem lines (pseudo-terminals, some CDC adapters) refuse the request; they
    // have nothing to switch, and DMX does not depend on it.
    if (::ioctl(fd_, request, &bits) != 0 && errno != ENOTTY && errno != EINVAL) failWith(errno);
  }

  int fd_;
};

void configureLine(int fd) {
  if (::ioctl(fd, TIOCEXCL) != 0) failWith(errno);
  // TIOCEXCL keeps out later opens; the lock also keeps out programs that take it before opening.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) failWith(errno == EWOULDBLOCK ? EBUSY : errno);

  termios2 line{};
  if (::ioctl(fd, TCGETS2, &line) != 0) failWith(errno);
  line.c_iflag = 0;  // no XON/XOFF/XANY, no input translation
  line.c_oflag = 0;
  line.c_lflag = 0;
  line.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | CRTSCTS | HUPCL);
  line.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | CS8 | CSTOPB | CLOCAL | CREAD;
  line.c_ispeed = kDmxBaud;
  line.c_ospeed = kDmxBaud;
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  if (::ioctl(fd, TCSETS2, &line) != 0) failWith(errno);

  // Drivers silently round speeds they cannot make; a line that is far off would send garbage.
  termios2 actual{};
  if (::ioctl(fd, TCGETS2, &actual) != 0) failWith(errno);
  const long error = std::labs(static_cast<long>(actual.c_ospeed) - static_cast<long>(kDmxBaud));
  const bool settingsTaken = (actual.c_cflag & CSIZE) == CS8 && (actual.c_cflag & CSTOPB) != 0 &&
                             (actual.c_cflag & PARENB) == 0 && (actual.c_cflag & CRTSCTS) == 0;
  if (error * 50 > static_cast<long>(kDmxBaud) || !settingsTaken) {
    throw SerialError("The port does not support 250000 baud with 8 data bits and 2 stop bits.");
  }
  ::ioctl(fd, TCFLSH, TCIOFLUSH);
}

class TtyFacility : public SerialFacility {
 public:
  std::vector<SerialPortInfo> listPorts() override { return listTtyPorts(); }
  std::unique_ptr<SerialPort> open(const std::string& path) override { return openTtyPort(path); }
};

}  // namespace

std::vector<SerialPortInfo> listTtyPorts(const fs::path& ttyClassFolder, const std::string& devFolder) {
  std::error_code ec;
  fs::directory_iterator entries(ttyClassFolder, ec);
  if (ec) throw SerialUnavailable(kSerialUnavailable);
  std::vector<SerialPortInfo> ports;
  for (const auto& entry : entries) {
    // Consoles and pseudo-terminals have no device behind them.
    const fs::path device = entry.path() / "device";
    if (!fs::exists(device, ec)) continue;
    SerialPortInfo info;
    info.path = devFolder + "/" + entry.path().filename().string();
    addUsbDetails(device, info);
    ports.push_back(std::move(info));
  }
  std::sort(ports.begin(), ports.end(),
            [](const SerialPortInfo& a, const SerialPortInfo& b) { return naturalLess(a.path, b.path); });
  return ports;
}

std::unique_ptr<SerialPort> openTtyPort(const std::string& path) {
  // Non-blocking, so neither a missing carrier nor a full driver buffer can hang this thread.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) failWith(errno);
  auto port = std::make_unique<TtyPort>(fd);
  configureLine(fd);
  return port;
}

std::shared_ptr<SerialFacility> systemSerialFacility() {
  return std::make_shared<TtyFacility>();
}

}  // namespace pellora::platform

#endif
