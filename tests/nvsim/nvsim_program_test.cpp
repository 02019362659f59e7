// The nvsim program as a person or a script runs it: socket when ready, options reaching the
// simulated probe, an image in flash, the command log, clean ends on SIGTERM and SIGINT.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "image/image.h"
#include "nvkit/fixtures_paths.h"
#include "nvsim_fixture.h"
#include "platform/hid/virtual_bus_client.h"
#include "sim/probe/harness/adapter_client.h"
#include "sim/probe51/harness/adapter51_client.h"

namespace nvkit::sim::testing {
namespace {

using harness::AdapterClient;
using harness::BlockMode;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Command codes sent to the Cortex-M probe; the log test shows them as identify and connect.
constexpr uint16_t kIdentify = 0x0001;
constexpr uint16_t kConnect = 0x8003;

// The whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NvsimProgram : public NvsimFixture {
 protected:
  // Opens the first virtual device on the socket as a Cortex-M adapter client, or returns null if
  // none is listed or it fails to open.
  std::unique_ptr<AdapterClient> OpenProbe() {
    const auto devices = platform::hid::EnumerateVirtual(socket_);
    if (devices.empty()) return nullptr;
    auto device = platform::hid::OpenVirtual(socket_, devices.front().path);
    return device ? std::make_unique<AdapterClient>(std::move(device)) : nullptr;
  }

  // Signals the child, then expects exit code 0 within 10 s and the socket file gone afterwards.
  void ExpectCleanEnd(int signal) {
    ASSERT_TRUE(process_.Signal(signal));
    EXPECT_EQ(process_.WaitExit(10s), 0);
    EXPECT_FALSE(fs::exists(socket_)) << "the socket is removed";
  }
};

TEST_F(NvsimProgram, SocketAppearsWithTheProbeReadyAndSigtermEndsCleanly) {
  ASSERT_FALSE(fs::exists(socket_));
  ASSERT_TRUE(Launch({}));
  // Launch returns only after nvsim printed its socket line, so the socket must already exist.
  ASSERT_TRUE(fs::is_socket(socket_));
  const auto devices = platform::hid::EnumerateVirtual(socket_);
  ASSERT_EQ(devices.size(), 1u) << "the probe is listed as soon as the socket exists";
  EXPECT_EQ(devices[0].productId, 0x7601);
  auto probe = OpenProbe();
  ASSERT_TRUE(probe);
  ASSERT_TRUE(probe->Send(kIdentify));
  auto reply = probe->Receive(64);
  ASSERT_TRUE(reply);
  // The first four reply bytes hold the IDCODE low byte first, assembled here into one number.
  EXPECT_EQ((*reply)[0] | (*reply)[1] << 8 | (*reply)[2] << 16 | (*reply)[3] << 24, 0x0BB11477);
  EXPECT_EQ((*reply)[10], 2) << "combined block mode by default";
  // The client is closed before the signal; the SIGINT test covers ending with a client still
  // connected.
  probe.reset();
  ExpectCleanEnd(SIGTERM);
}

TEST_F(NvsimProgram, SigintEndsCleanlyWithAClientConnectedAndTheCoreRunning) {
  // Loading the fixture firmware gives the core a program to run while the client stays connected.
  ASSERT_TRUE(Launch({"--load", NVKIT_FIXTURE_FIRMWARE_ELF}));
  auto probe = OpenProbe();
  ASSERT_TRUE(probe && probe->Exchange(kConnect));
  ExpectCleanEnd(SIGINT);
  EXPECT_FALSE(probe->Exchange(kConnect)) << "the client sees the bus gone";
}

TEST_F(NvsimProgram, ExitWithParentEndsWhenTheStarterDies) {
  // The starter shell leaves nvsim behind; nvsim must notice and clean up by itself.
  const std::string command = fmt::format(
      "'{0}' --exit-with-parent --socket '{1}' >/dev/null & "
      "for i in $(seq 400); do [ -S '{1}' ] && exit 0; sleep 0.05; done; exit 1",
      NVSIM_PROGRAM, socket_);
  ASSERT_EQ(std::system(command.c_str()), 0) << "nvsim came up under the starter";
  bool gone = false;
  // Allows up to 500 × 10 ms = 5 s for the orphaned nvsim to remove its socket.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !fs::exists(socket_);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "the orphaned simulator removed its socket and ended";
}

TEST_F(NvsimProgram, ProbeOptionsReachTheWire) {
  // --fw-minor 0x0203 should appear as bytes 14 and 15 low byte first, and --hw-version at byte
  // 20.
  ASSERT_TRUE(Launch({"--pid", "0x5700", "--fw-major", "1", "--fw-minor", "0x0203", "--hw-version",
                      "7", "--idcode", "0x2BA01477"}));
  const auto devices = platform::hid::EnumerateVirtual(socket_);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].productId, 0x5700);
  auto probe = OpenProbe();
  ASSERT_TRUE(probe && probe->Send(kIdentify));
  auto reply = probe->Receive(64);
  ASSERT_TRUE(reply);
  // 0x2BA01477 in the reply's low-byte-first order.
  const std::vector<uint8_t> expected{0x77, 0x14, 0xA0, 0x2B};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reply->begin()));
  EXPECT_EQ((*reply)[10], 1);
  EXPECT_EQ((*reply)[14], 0x03);
  EXPECT_EQ((*reply)[15], 0x02);
  EXPECT_EQ((*reply)[20], 7);
  probe.reset();
  ExpectCleanEnd(SIGTERM);
}

TEST_F(NvsimProgram, LoadsTheImageIntoFlashInEveryFormat) {
  const std::vector<uint8_t> flash = FileBytes(NVKIT_FIXTURE_FIRMWARE_BIN);
  ASSERT_FALSE(flash.empty());
  const struct {
    // base is where the image's bytes should sit in flash: the ELF and HEX cases are expected at
    // 0, and the raw binary is placed by --bin-base.
    std::vector<std::string> options;
    uint32_t base;
  } cases[] = {{{"--load", NVKIT_FIXTURE_FIRMWARE_ELF}, 0},
               {{"--load", NVKIT_FIXTURE_FIRMWARE_HEX}, 0},
               {{"--load", NVKIT_FIXTURE_FIRMWARE_BIN, "--bin-base", "0x800"}, 0x800}};
  // Each case launches a fresh nvsim on the same socket, which the previous case's clean end
  // removed.
  for (const auto& c : cases) {
    ASSERT_TRUE(Launch(c.options)) << c.options[1];
    auto probe = OpenProbe();
    ASSERT_TRUE(probe && probe->Exchange(kConnect));
    std::vector<uint8_t> back(flash.size());
    // Read back in 1024-byte pieces with the last one shorter: a 2500-byte file reads as 1024,
    // 1024 and 452.
    for (size_t done = 0; done < back.size(); done += 1024) {
      const size_t chunk = std::min<size_t>(1024, back.size() - done);
      ASSERT_TRUE(probe->ReadMemory(BlockMode::kCombined, c.base + static_cast<uint32_t>(done),
                                    std::span<uint8_t>(back).subspan(done, chunk)));
    }
    // Every format must yield exactly the raw binary fixture's bytes.
    EXPECT_EQ(back, flash) << c.options[1];
    probe.reset();
    ExpectCleanEnd(SIGTERM);
  }
}

// Picks the listed device whose product ID is 0x5700, the probe-8051 default, so it also works
// when other devices share the bus.
std::unique_ptr<harness::Adapter51Client> Open8051Probe(const std::string& socket) {
  for (const platform::hid::DeviceInfo& info : platform::hid::EnumerateVirtual(socket)) {
    if (info.productId != 0x5700) continue;
    auto device = platform::hid::OpenVirtual(socket, info.path);
    if (device) return std::make_unique<harness::Adapter51Client>(std::move(device));
  }
  return nullptr;
}

// The 8051 chip with its defaults, a program loaded from Intel HEX, and the flash written out
// at the end with what was programmed over the wire.
TEST_F(NvsimProgram, Probe8051RunsTheLoadedProgramAndWritesItsFlashOut) {
  const fs::path flashOut = dir_ / "flash.bin";
  ASSERT_TRUE(Launch({"--device", "probe-8051", "--load", NVKIT_FIXTURE_MCS51_COUNTER,
                      "--flash-image-out", flashOut.string()}));
  auto probe = Open8051Probe(socket_);
  ASSERT_TRUE(probe);
  const auto info = probe->AdapterInfo();
  ASSERT_TRUE(info);
  // Bytes 8 to 11 of the adapter info hold the chip ID high byte first, unlike the Cortex-M
  // identify reply.
  EXPECT_EQ((*info)[8] << 24 | (*info)[9] << 16 | (*info)[10] << 8 | (*info)[11], 0x5120);
  EXPECT_EQ(probe->Command(0xB300), 0x10);  // Connect
  // Run and halt until the counter moved: a halt right after the run may come before the
  // program got past its start-up code.
  std::vector<uint8_t> data(0x20);
  bool counted = false;
  // Up to 200 rounds, each letting the program run for about 10 ms.
  for (int tries = 0; tries < 200 && !counted; ++tries) {
    EXPECT_EQ(probe->Command(0xD300), 0x10);  // Run
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(probe->Command(0xD500), 0x10);  // Halt
    // After each halt, reads 0x20 bytes with command 0xC300 from address 0; any non-zero byte from
    // offset 8 on means the counter moved.
    ASSERT_TRUE(probe->Read(0xC300, 0x00, data));
    counted = std::any_of(data.begin() + 8, data.end(), [](uint8_t b) { return b != 0; });
  }
  EXPECT_TRUE(counted);
  // The later checks find 0xA1 at 0x3000 and 0xC3 at 0x3002 with 0x3003 still 0xFF, so this
  // request writes three bytes from 0x3000.
  const std::vector<uint8_t> programmed = {3, 0x30, 0x00, 0, 0xA1, 0xB2, 0xC3};
  EXPECT_EQ(probe->Command(0xCA00, programmed), 0x10);  // Program flash
  probe.reset();
  ExpectCleanEnd(SIGTERM);

  const std::vector<uint8_t> flash = FileBytes(flashOut);
  // The flash dump is the full default 16 KiB (0x4000), written when nvsim ended.
  ASSERT_EQ(flash.size(), 0x4000u);
  const image::ReadResult image =
      image::ReadImageFile(NVKIT_FIXTURE_MCS51_COUNTER, image::Format::kIntelHex);
  ASSERT_TRUE(image);
  // Every segment of the loaded HEX file must appear at its own address in the dump.
  for (const image::Segment& segment : image.image->segments)
    EXPECT_TRUE(
        std::equal(segment.bytes.begin(), segment.bytes.end(), flash.begin() + segment.address));
  EXPECT_EQ(flash[0x3000], 0xA1);
  EXPECT_EQ(flash[0x3002], 0xC3);
  // Flash past the three programmed bytes stays erased at 0xFF.
  EXPECT_EQ(flash[0x3003], 0xFF);
}

TEST_F(NvsimProgram, Probe8051ChipOptionsReachTheWire) {
  ASSERT_TRUE(Launch({"--device", "probe-8051", "--device", "probe-cortexm", "--chip-id", "0x5C04",
                      "--customer-code", "0102030405060708090a0b0c0d0e0f10", "--bp-limit", "1",
                      "--fail-reset"}));
  // Both requested devices are listed on the bus.
  EXPECT_EQ(platform::hid::EnumerateVirtual(socket_).size(), 2u);
  auto probe = Open8051Probe(socket_);
  ASSERT_TRUE(probe);
  const auto info = probe->AdapterInfo();
  ASSERT_TRUE(info);
  // The --chip-id value shows in bytes 10 and 11 high byte first, and the customer code 01 to 10
  // fills bytes 16 to 31.
  EXPECT_EQ((*info)[10] << 8 | (*info)[11], 0x5C04);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ((*info)[16 + i], i + 1);
  // With --fail-reset the reset reply carries 0x81 in byte 3.
  const auto reset = probe->Exchange(0xA500, {}, {0x10, 0x81});
  ASSERT_TRUE(reset);
  EXPECT_EQ((*reset)[3], 0x81);
  const std::vector<uint8_t> first = {0x00, 0x10};
  const std::vector<uint8_t> second = {0x00, 0x20};
  // With --bp-limit 1, the first 0xB700 request gets 0x10 and the second gets 0x80.
  EXPECT_EQ(probe->Command(0xB700, first), 0x10);
  EXPECT_EQ(probe->Command(0xB700, second), 0x80);
  probe.reset();
  ExpectCleanEnd(SIGTERM);
}

TEST_F(NvsimProgram, Probe8051RefusesAnImageLargerThanItsFlash) {
  // Uses Start rather than Launch. A 64-byte flash cannot hold the image, so nvsim exits with code
  // 1 before printing any socket line and leaves no socket.
  ASSERT_TRUE(process_.Start({"--exit-with-parent", "--socket", socket_, "--device", "probe-8051",
                              "--flash-size", "64", "--load", NVKIT_FIXTURE_MCS51_COUNTER}));
  EXPECT_EQ(process_.WaitExit(10s), 1);
  EXPECT_NE(process_.ErrorOutput().find("outside the 8051's 64 bytes of flash"), std::string::npos)
      << process_.ErrorOutput();
  EXPECT_FALSE(fs::exists(socket_));
}

TEST_F(NvsimProgram, TargetSizesItCannotSimulateAreRefusedWithTheReason) {
  struct Case {
    std::vector<std::string> sizes;
    const char* reason;
  };
  const Case cases[] = {
      {{"--flash-size", "3"}, "non-zero multiples of 4 KiB"},
      {{"--flash-size", "1G"}, "would reach into SRAM at 0x20000000"},
      {{"--sector-size", "100"}, "the sector size must be a power of two"},
      {{"--ram-size", "0"}, "SRAM base and size must be non-zero multiples of 4 KiB"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"--exit-with-parent", "--socket", socket_};
    arguments.insert(arguments.end(), c.sizes.begin(), c.sizes.end());
    // process_ is reused; the previous WaitExit cleared its pid, so Start is allowed again.
    ASSERT_TRUE(process_.Start(arguments));
    EXPECT_EQ(process_.WaitExit(10s), 1) << c.sizes[0];
    const std::string said = process_.ErrorOutput();
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    // Every refusal names its reason and lists the three size options.
    EXPECT_NE(said.find("(--flash-size, --sector-size, --ram-size)"), std::string::npos) << said;
  }
}

TEST_F(NvsimProgram, FaultRulesReachTheBus) {
  // Rule output:1:drop loses the first command and input:2:corrupt alters the second reply; the
  // expected 0xFE is the bitwise inverse of status 1.
  ASSERT_TRUE(Launch({"--fault", "output:1:drop", "--fault", "input:2:corrupt", "--usb-timing"}));
  auto probe = OpenProbe();
  ASSERT_TRUE(probe);
  // A 300 ms reply timeout lets the exchange whose command was dropped fail quickly.
  probe->SetReplyTimeout(300);
  EXPECT_FALSE(probe->Exchange(kConnect)) << "the first command is lost";
  EXPECT_EQ(probe->StatusByte(kConnect), 1);
  EXPECT_EQ(probe->StatusByte(kConnect), 0xFE) << "the second reply arrives inverted";
  EXPECT_EQ(probe->StatusByte(kConnect), 1);
  probe.reset();
  ExpectCleanEnd(SIGTERM);
}

TEST_F(NvsimProgram, LogsEveryCommandOnALine) {
  const fs::path log = dir_ / "commands.log";
  ASSERT_TRUE(Launch({"--log", log.string()}));
  auto probe = OpenProbe();
  ASSERT_TRUE(probe);
  ASSERT_TRUE(probe->Send(kIdentify));
  ASSERT_TRUE(probe->Receive(64));
  ASSERT_TRUE(probe->Exchange(kConnect));
  ASSERT_TRUE(probe->Send(0x7777));
  ASSERT_TRUE(probe->Receive(64));
  probe.reset();
  ExpectCleanEnd(SIGTERM);
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Exactly one line per command: identify, connect and the unknown 0x7777.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("0x0001 identify -> id code 0x0BB11477"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("0x8003 connect -> status 1"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("0x7777 unknown command -> status 0"), std::string::npos) << lines[2];
}

TEST_F(NvsimProgram, BadOptionsEndWithAnErrorAndNoSocket) {
  const fs::path outsideFlash = dir_ / "ram.bin";
  // Four bytes of data, which --bin-base 0x20000000 places in SRAM, outside flash.
  std::ofstream(outsideFlash, std::ios::binary) << "data";
  const std::vector<std::vector<std::string>> cases = {
      {"--load", (dir_ / "missing.hex").string()},
      {"--load", outsideFlash.string(), "--bin-base", "0x20000000"},
      {"--fault", "output:0:drop"},
      {"--fault", "sideways:1:drop"},
      {"--pid", "0x17601"},
      {"--device", "toaster"},
      {"--log", (dir_ / "no-such-folder" / "x.log").string()}};
  for (const auto& options : cases) {
    std::vector<std::string> arguments{"--socket", socket_};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // A separate process per case; each one has ended before the next starts.
    NvsimProcess process;
    ASSERT_TRUE(process.Start(arguments));
    const auto code = process.WaitExit(10s);
    EXPECT_TRUE(code.has_value() && *code != 0) << options[0] << " " << options[1];
    EXPECT_FALSE(process.ErrorOutput().empty()) << options[0] << " " << options[1];
    EXPECT_FALSE(fs::exists(socket_)) << options[0] << " " << options[1];
  }
}

TEST_F(NvsimProgram, HelpDescribesTheOptions) {
  // --help should exit 0 with a first line that names nvsim.
  ASSERT_TRUE(process_.Start({"--help"}));
  const auto line = process_.FirstLine(10s);
  EXPECT_EQ(process_.WaitExit(10s), 0);
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(line->find("nvsim"), std::string::npos);
}

}  // namespace
}  // namespace nvkit::sim::testing
