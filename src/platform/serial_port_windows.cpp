// The Windows side of the serial port facility. Until it is written (SetupAPI listing with the USB
// vendor from the hardware id, CreateFileW with exclusive sharing, SetCommState at 250000 baud 8N2,
// SetCommBreak/ClearCommBreak, EscapeCommFunction for RTS and DTR, FlushFileBuffers bounded by an
// overlapped wait), every operation reports that USB serial support is unavailable, which the
// console already shows to the user as it stands.
#ifdef _WIN32

#include "platform/serial_port.hpp"

namespace pellora::platform {

namespace {

class UnavailableFacility : public SerialFacility {
 public:
  std::vector<SerialPortInfo> listPorts() override { throw SerialUnavailable(kSerialUnavailable); }
  std::unique_ptr<SerialPort> open(const std::string&) override {
    throw SerialUnavailable(kSerialUnavailable);
  }
};

}  // namespace

std::shared_ptr<SerialFacility> systemSerialFacility() {
  return std::make_shared<UnavailableFacility>();
}

}  // namespace pellora::platform

#endif
