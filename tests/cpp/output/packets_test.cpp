/*
 * Checks the packet builders and settings readers as plain functions, with no sockets or threads.
 * The Art-Net tests compare headers with exact hex text and check which input is refused. The DDP
 * tests compare headers in the same way, and expectCovers then puts the payloads together again to
 * show that no byte is lost, doubled or moved. The last test reads routes, controllers and the USB
 * output from a show document, and checks the JSON form of a status.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "output/art_net.hpp"
#include "output/ddp.hpp"
#include "output/frame_source.hpp"

namespace pellora::output {
namespace {

// Gives upper-case pairs separated by single spaces, with none at the end, so expected headers can
// be written as readable strings.
std::string hex(const std::uint8_t* bytes, std::size_t count) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

UniverseLevels rampLevels() {
  UniverseLevels levels{};
  // The step of 7 is odd, so 256 neighbouring channels all have different values and a shift by a
  // few bytes is noticed.
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return levels;
}

TEST(ArtDmx, HeaderAndLevelsAreExact) {
  const UniverseLevels levels = rampLevels();
  const ArtDmxPacket packet = buildArtDmx(0x0123, 42, levels);
  ASSERT_EQ(packet.size(), 530u);
  // 2A is the sequence 42. The port address 0x0123 is stored low byte first, the length 512 high
  // byte first.
  EXPECT_EQ(hex(packet.data(), 18), "41 72 74 2D 4E 65 74 00 00 50 00 0E 2A 00 23 01 02 00");
  EXPECT_TRUE(std::equal(levels.begin(), levels.end(), packet.begin() + 18));
}

TEST(ArtDmx, PortAddressBytes) {
  const struct {
    int portAddress;
    const char* bytes;
  } cases[] = {{0, "00 00"}, {0x0123, "23 01"}, {32767, "FF 7F"}, {0x10F, "0F 01"}};
  for (const auto& c : cases) {
    const ArtDmxPacket packet = buildArtDmx(c.portAddress, 1, UniverseLevels{});
    EXPECT_EQ(hex(packet.data() + 14, 2), c.bytes) << c.portAddress;
  }
}

TEST(ArtDmx, RefusesWhatNoShowProduces) {
  // The bad inputs sit just outside what is accepted: 511 and 513 around 512 channels, and -1 and
  // 32768 around the range 0 to 32767.
  const std::vector<std::uint8_t> short_(511);
  const std::vector<std::uint8_t> long_(513);
  const UniverseLevels full{};
  // True only if build throws std::invalid_argument with exactly this message. No exception gives
  // false, and one of another type escapes and fails the test.
  const auto refuses = [](auto build) {
    try {
      build();
    } catch (const std::invalid_argument& failure) {
      return std::string(failure.what()) == "ArtDmx requires a 15-bit port address and 512 channels.";
    }
    return false;
  };
  EXPECT_TRUE(refuses([&] { buildArtDmx(1, 1, short_); }));
  EXPECT_TRUE(refuses([&] { buildArtDmx(1, 1, long_); }));
  EXPECT_TRUE(refuses([&] { buildArtDmx(32768, 1, full); }));
  EXPECT_TRUE(refuses([&] { buildArtDmx(-1, 1, full); }));
}

std::vector<std::uint8_t> pixelBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  // Mixing in i >> 8 keeps the pattern from repeating every 256 bytes, so a packet taken from the
  // wrong offset shows up.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 8));
  return bytes;
}

// Reassembles the buffer from the packets and checks every header against what the offsets imply.
void expectCovers(const DdpPackets& result, const std::vector<std::uint8_t>& buffer, std::uint8_t type) {
  std::vector<std::uint8_t> joined;
  for (std::size_t i = 0; i < result.packets.size(); ++i) {
    const auto& packet = result.packets[i];
    const bool last = i + 1 == result.packets.size();
    // Offset and length are stored high byte first. The offset has to equal the number of bytes
    // joined so far, which rules out gaps, overlaps and packets out of order.
    const std::uint32_t offset = (packet[4] << 24) | (packet[5] << 16) | (packet[6] << 8) | packet[7];
    const std::size_t length = (packet[8] << 8) | packet[9];
    EXPECT_EQ(packet[0], last ? 0x41 : 0x40) << i;
    EXPECT_EQ(packet[2], type);
    EXPECT_EQ(packet[3], 1);
    EXPECT_EQ(offset, joined.size()) << i;
    EXPECT_EQ(packet.size(), 10 + length);
    EXPECT_LE(length, 1440u);
    joined.insert(joined.end(), packet.begin() + 10, packet.end());
  }
  EXPECT_EQ(joined, buffer);
}

TEST(Ddp, RgbPacketisation) {
  // The sizes lie around the 1440-byte payload: 480 RGB pixels fill one packet exactly, and one
  // pixel more needs a second packet with 3 bytes at offset 0x05A0.
  const struct {
    std::size_t pixels;
    std::vector<std::string> headers;
  } cases[] = {
      {480, {"41 01 0B 01 00 00 00 00 05 A0"}},
      {481, {"40 01 0B 01 00 00 00 00 05 A0", "41 02 0B 01 00 00 05 A0 00 03"}},
      {1, {"41 01 0B 01 00 00 00 00 00 03"}},
  };
  for (const auto& c : cases) {
    const auto buffer = pixelBytes(c.pixels * 3);
    const DdpPackets result = buildDdpPackets(buffer, 3, 0);
    // Fatal on purpose, because the loop below indexes the packets by the number of expected
    // headers.
    ASSERT_EQ(result.packets.size(), c.headers.size()) << c.pixels;
    for (std::size_t i = 0; i < c.headers.size(); ++i) {
      EXPECT_EQ(hex(result.packets[i].data(), 10), c.headers[i]) << c.pixels << " packet " << i;
    }
    expectCovers(result, buffer, 0x0B);
    EXPECT_EQ(result.lastSequence, static_cast<int>(c.headers.size()));
  }
}

TEST(Ddp, FullRgbwControllerIsTwelvePackets) {
  const auto buffer = pixelBytes(4096 * 4);
  const DdpPackets result = buildDdpPackets(buffer, 4, 0);
  ASSERT_EQ(result.packets.size(), 12u);
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(result.packets[i].size(), 10u + 1440u);
  EXPECT_EQ(hex(result.packets[11].data(), 10), "41 0C 1B 01 00 00 3D E0 02 20");  // offset 15840, 544 bytes
  expectCovers(result, buffer, 0x1B);
}

TEST(Ddp, SequenceRunsOneToFifteenAcrossFrames) {
  const auto buffer = pixelBytes(481 * 3);  // two packets a frame
  // last is the number the previous frame ended on, with 0 for none yet. The next is last % 15 +
  // 1, so 14 gives 15 and then 1 within one frame.
  const struct {
    int last;
    int first;
    int next;
  } cases[] = {{0, 1, 2}, {13, 14, 15}, {14, 15, 1}, {15, 1, 2}};
  for (const auto& c : cases) {
    const DdpPackets result = buildDdpPackets(buffer, 3, c.last);
    EXPECT_EQ(result.packets[0][1], c.first) << c.last;
    EXPECT_EQ(result.packets[1][1], c.next) << c.last;
    EXPECT_EQ(result.lastSequence, c.next);
  }
}

TEST(OutputSettings, ReadFromShowDocument) {
  const json::Value show = json::parse(R"({
    "outputs": [{"universe": 2, "host": "10.0.0.5", "portAddress": 291}],
    "pixelControllers": [{"id": "pixel-a", "host": "10.0.0.9", "format": "RGBW", "count": 300},
                         {"id": "pixel-b", "host": "10.0.0.10", "format": "RGB", "count": 50}],
    "usbOutput": {"path": "/dev/ttyUSB0", "universe": 2}})");
  const auto routes = artNetRoutesOf(show);
  ASSERT_EQ(routes.size(), 1u);
  EXPECT_EQ(routes[0].universe, 2);
  EXPECT_EQ(routes[0].host, "10.0.0.5");
  EXPECT_EQ(routes[0].portAddress, 291);
  const auto controllers = pixelControllersOf(show);
  ASSERT_EQ(controllers.size(), 2u);
  // The format decides the bytes per pixel: RGBW gives 4 and RGB gives 3.
  EXPECT_EQ(controllers[0].bytesPerPixel, 4);
  EXPECT_EQ(controllers[0].count, 300);
  EXPECT_EQ(controllers[1].bytesPerPixel, 3);
  const auto usb = usbOutputOf(show);
  ASSERT_TRUE(usb);
  EXPECT_EQ(usb->path, "/dev/ttyUSB0");
  EXPECT_EQ(usb->universe, 2);

  // Absent lists read as empty and a null usbOutput as no value, so a show without outputs is not
  // an error.
  const json::Value bare = json::parse(R"({"usbOutput": null})");
  EXPECT_TRUE(artNetRoutesOf(bare).empty());
  EXPECT_TRUE(pixelControllersOf(bare).empty());
  EXPECT_FALSE(usbOutputOf(bare));
  EXPECT_EQ(json::stringify(statusJson({false, "EHOSTUNREACH"})),
            R"({"transmitting":false,"error":"EHOSTUNREACH"})");
  // Without an error the key stays in the JSON as null and is not left out.
  EXPECT_EQ(json::stringify(statusJson({true, std::nullopt})), R"({"transmitting":true,"error":null})");
}

}  // namespace
}  // namespace pellora::output
