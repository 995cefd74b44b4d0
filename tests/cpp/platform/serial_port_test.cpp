// The tty layer against real files: a sysfs-shaped folder for the listing, and a real
// pseudo-terminal for opening, line settings, writing and exclusivity.
#include "platform/serial_port.hpp"

#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace pellora::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::TempFolder;

// A pseudo-terminal pair: the console opens the terminal side by its name, the test reads the other.
struct PseudoTerminal {
  int controller = -1;
  std::string terminalPath;
  PseudoTerminal() {
    controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The terminal side can be opened by name only after grantpt and unlockpt have both succeeded,
    // so a failure at any step throws before the test goes on.
    if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    terminalPath = ::ptsname(controller);
  }
  ~PseudoTerminal() { ::close(controller); }
  // Returns up to `count` bytes, and fewer when `limit` runs out first, so a caller notices a
  // shortfall by comparing the result.
  std::vector<std::uint8_t> read(std::size_t count, std::chrono::milliseconds limit = 2s) {
    std::vector<std::uint8_t> bytes;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
      pollfd wanted{controller, POLLIN, 0};
      // The descriptor is blocking, so reading without this check could wait past the limit. The
      // 10 ms slices let the loop look at the clock again.
      if (::poll(&wanted, 1, 10) <= 0) continue;
      std::uint8_t chunk[4096];
      // Asks for no more than is still missing: with 500 of 513 bytes read, at most 13, so later
      // bytes stay queued.
      const ssize_t got = ::read(controller, chunk, std::min(sizeof chunk, count - bytes.size()));
      if (got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
  }
};

TEST(NaturalOrder, NumbersCompareByValue) {
  const struct {
    const char* a;
    const char* b;
  } ordered[] = {{"COM1", "COM2"},
                 {"COM2", "COM10"},
                 {"com2", "COM10"},
                 {"/dev/ttyUSB9", "/dev/ttyUSB10"},
                 {"/dev/ttyS0", "/dev/ttyUSB0"},
                 {"COM1", "COM1a"},
                 {"A", "b"},
                 {"x2y3", "x2y20"}};
  // Each pair is tried both ways round, because a comparison that answers true to everything would
  // pass one way. "COM2" before "COM10" is where plain text order fails: it would compare '2' with
  // '1'.
  for (const auto& c : ordered) {
    EXPECT_TRUE(naturalLess(c.a, c.b)) << c.a << " < " << c.b;
    EXPECT_FALSE(naturalLess(c.b, c.a)) << c.b << " !< " << c.a;
  }
  EXPECT_FALSE(naturalLess("COM3", "COM3"));
  // Names that differ only in case must still have exactly one order, or a sorted listing could
  // depend on the order of its input.
  EXPECT_NE(naturalLess("COM3", "com3"), naturalLess("com3", "COM3")) << "a fixed order even for case";
}

TEST(TtyListing, ReadsUsbVendorAndManufacturerFromSysfs) {
  TempFolder root;
  const fs::path classes = root.path() / "class/tty";
  const fs::path devices = root.path() / "devices";
  // Builds the sysfs layout of one USB adapter: the "device" link leads to, say,
  // usb1/1-1/1-1:1.0/ttyUSB10, while idVendor and manufacturer lie two folders higher, in 1-1. The
  // listing has to climb from the link's target to find them. A null `vendor` or `maker` leaves
  // that file out.
  const auto usbTty = [&](const std::string& name, const std::string& usb, const char* vendor,
                          const char* maker) {
    const fs::path device = devices / "usb1" / usb;
    fs::create_directories(device / (usb + ":1.0") / name);
    if (vendor) std::ofstream(device / "idVendor") << vendor << "\n";
    if (maker) std::ofstream(device / "manufacturer") << maker << "\n";
    fs::create_directories(classes / name);
    fs::create_directory_symlink(device / (usb + ":1.0") / name, classes / name / "device");
  };
  usbTty("ttyUSB10", "1-1", "0403", "FTDI");
  usbTty("ttyUSB2", "1-2", "10c4", "Silicon Labs");
  usbTty("ttyACM0", "1-3", "2341", nullptr);
  fs::create_directories(devices / "platform/serial8250/tty/ttyS0");
  fs::create_directories(classes / "ttyS0");
  fs::create_directory_symlink(devices / "platform/serial8250/tty/ttyS0", classes / "ttyS0" / "device");
  fs::create_directories(classes / "tty1");  // a console: no device behind it

  const auto ports = listTtyPorts(classes, "/dev");
  // Five class entries were made, but tty1 has no "device" link and must be left out. The rest
  // come in natural order, so ttyUSB2 precedes ttyUSB10 although it was made later.
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[0].path, "/dev/ttyACM0");
  EXPECT_EQ(ports[0].vendorId, "2341");
  EXPECT_FALSE(ports[0].manufacturer);
  EXPECT_EQ(ports[1].path, "/dev/ttyS0");
  EXPECT_FALSE(ports[1].vendorId);
  EXPECT_EQ(ports[2].path, "/dev/ttyUSB2");
  EXPECT_EQ(ports[2].manufacturer, "Silicon Labs");
  EXPECT_EQ(ports[3].path, "/dev/ttyUSB10");
  EXPECT_EQ(ports[3].vendorId, "0403");
  EXPECT_EQ(ports[3].manufacturer, "FTDI");
}

TEST(TtyListing, MissingClassFolderMeansNoSerialSupport) {
  TempFolder root;
  try {
    listTtyPorts(root.path() / "absent");
    FAIL() << "listed a missing folder";
  } catch (const SerialUnavailable& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind("USB serial support is unavailable. ", 0), 0u);
  }
}

TEST(TtyPort, OpensWithDmxLineSettingsAndWritesRawBytes) {
  PseudoTerminal pty;
  auto port = openTtyPort(pty.terminalPath);

  // Read the settings back through a second descriptor of the same terminal.
  const int probe = ::open(pty.terminalPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(probe, 0);
  termios2 line{};
  ASSERT_EQ(::ioctl(probe, TCGETS2, &line), 0);
  ::close(probe);
  // 250000 has no constant among the standard speeds, so it is carried as a plain number in these
  // fields, together with BOTHER in c_cflag.
  EXPECT_EQ(line.c_ospeed, 250000u);
  EXPECT_EQ(line.c_ispeed, 250000u);
  EXPECT_EQ(line.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(line.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(line.c_cflag & (PARENB | CRTSCTS), 0u);
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY), 0u);
  EXPECT_EQ(line.c_oflag & OPOST, 0u) << "bytes must not be translated (10 would become 13 10)";

  // Break and modem lines on a terminal without them must not fail the port.
  port->setLineState({true, true, true});
  port->setLineState({});
  std::vector<std::uint8_t> frame(513);
  // The cast wraps at 256, so the 513 bytes run from 0 to 255 twice and end with 0. Every byte
  // value occurs, including 10 and 13, which a terminal in text mode could alter.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
  port->write(frame, 1s);
  port->drain(1s);
  EXPECT_EQ(pty.read(513), frame);
  port->close();
  // A second close must do nothing and throw nothing.
  port->close();
}

TEST(TtyPort, IsExclusiveUntilClosed) {
  PseudoTerminal pty;
  auto port = openTtyPort(pty.terminalPath);
  try {
    openTtyPort(pty.terminalPath);
    FAIL() << "opened twice";
  } catch (const SerialError& failure) {
    EXPECT_STREQ(failure.what(), "Device or resource busy");
  }
  port->close();
  EXPECT_NO_THROW(openTtyPort(pty.terminalPath)->close());
}

TEST(TtyPort, FailuresCarryTheSystemMessage) {
  try {
    openTtyPort("/dev/ttyUSB-pellora-absent");
    FAIL() << "opened a missing device";
  } catch (const SerialError& failure) {
    EXPECT_STREQ(failure.what(), "No such file or directory");
  }
}

TEST(TtyPort, WriteIsBoundedWhenNothingTakesTheBytes) {
  PseudoTerminal pty;  // nobody reads the other side, so its buffer fills
  auto port = openTtyPort(pty.terminalPath);
  // 1 << 20 is 1,048,576 bytes, far more than a pseudo-terminal buffers, so the write has to run
  // into its limit of 100 ms. The 1 s check below leaves room for a slow machine.
  const std::vector<std::uint8_t> bytes(1 << 20, 0x55);
  const auto started = std::chrono::steady_clock::now();
  try {
    port->write(bytes, 100ms);
    FAIL() << "a full terminal took a megabyte";
  } catch (const SerialError& failure) {
    EXPECT_STREQ(failure.what(), "The interface stopped accepting data.");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  const auto closing = std::chrono::steady_clock::now();
  port->close();
  EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s) << "close discards what is still queued";
}

}  // namespace
}  // namespace pellora::platform
