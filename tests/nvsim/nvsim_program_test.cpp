// The nvsim program as a person or a script runs it: socket when ready, options reaching the
// simulated probe, an image in flash, the command log, clean ends on SIGTERM and SIGINT.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "nvkit/fixtures_paths.h"
#include "nvsim_fixture.h"
#include "platform/hid/virtual_bus_client.h"
#include "sim/probe/harness/adapter_client.h"

namespace nvkit::sim::testing {
namespace {

using harness::AdapterClient;
using harness::BlockMode;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uint16_t kIdentify = 0x0001;
constexpr uint16_t kConnect = 0x8003;

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NvsimProgram : public NvsimFixture {
 protected:
  std::unique_ptr<AdapterClient> OpenProbe() {
    const auto devices = platform::hid::EnumerateVirtual(socket_);
    if (devices.empty()) return nullptr;
    auto device = platform::hid::OpenVirtual(socket_, devices.front().path);
    return device ? std::make_unique<AdapterClient>(std::move(device)) : nullptr;
  }

  void ExpectCleanEnd(int signal) {
    ASSERT_TRUE(process_.Signal(signal));
    EXPECT_EQ(process_.WaitExit(10s), 0);
    EXPECT_FALSE(fs::exists(socket_)) << "the socket is removed";
  }
};

TEST_F(NvsimProgram, SocketAppearsWithTheProbeReadyAndSigtermEndsCleanly) {
  ASSERT_FALSE(fs::exists(socket_));
  ASSERT_TRUE(Launch({}));
  ASSERT_TRUE(fs::is_socket(socket_));
  const auto devices = platform::hid::EnumerateVirtual(socket_);
  ASSERT_EQ(devices.size(), 1u) << "the probe is listed as soon as the socket exists";
  EXPECT_EQ(devices[0].productId, 0x7601);
  auto probe = OpenProbe();
  ASSERT_TRUE(probe);
  ASSERT_TRUE(probe->Send(kIdentify));
  auto reply = probe->Receive(64);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[0] | (*reply)[1] << 8 | (*reply)[2] << 16 | (*reply)[3] << 24, 0x0BB11477);
  EXPECT_EQ((*reply)[10], 2) << "combined block mode by default";
  probe.reset();
  ExpectCleanEnd(SIGTERM);
}

TEST_F(NvsimProgram, SigintEndsCleanlyWithAClientConnectedAndTheCoreRunning) {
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
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !fs::exists(socket_);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "the orphaned simulator removed its socket and ended";
}

TEST_F(NvsimProgram, ProbeOptionsReachTheWire) {
  ASSERT_TRUE(Launch({"--pid", "0x5700", "--fw-major", "1", "--fw-minor", "0x0203", "--hw-version",
                      "7", "--idcode", "0x2BA01477"}));
  const auto devices = platform::hid::EnumerateVirtual(socket_);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].productId, 0x5700);
  auto probe = OpenProbe();
  ASSERT_TRUE(probe && probe->Send(kIdentify));
  auto reply = probe->Receive(64);
  ASSERT_TRUE(reply);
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
    std::vector<std::string> options;
    uint32_t base;
  } cases[] = {{{"--load", NVKIT_FIXTURE_FIRMWARE_ELF}, 0},
               {{"--load", NVKIT_FIXTURE_FIRMWARE_HEX}, 0},
               {{"--load", NVKIT_FIXTURE_FIRMWARE_BIN, "--bin-base", "0x800"}, 0x800}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Launch(c.options)) << c.options[1];
    auto probe = OpenProbe();
    ASSERT_TRUE(probe && probe->Exchange(kConnect));
    std::vector<uint8_t> back(flash.size());
    for (size_t done = 0; done < back.size(); done += 1024) {
      const size_t chunk = std::min<size_t>(1024, back.size() - done);
      ASSERT_TRUE(probe->ReadMemory(BlockMode::kCombined, c.base + static_cast<uint32_t>(done),
                                    std::span<uint8_t>(back).subspan(done, chunk)));
    }
    EXPECT_EQ(back, flash) << c.options[1];
    probe.reset();
    ExpectCleanEnd(SIGTERM);
  }
}

TEST_F(NvsimProgram, FaultRulesReachTheBus) {
  ASSERT_TRUE(Launch({"--fault", "output:1:drop", "--fault", "input:2:corrupt", "--usb-timing"}));
  auto probe = OpenProbe();
  ASSERT_TRUE(probe);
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
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("0x0001 identify -> id code 0x0BB11477"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("0x8003 connect -> status 1"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("0x7777 unknown command -> status 0"), std::string::npos) << lines[2];
}

TEST_F(NvsimProgram, BadOptionsEndWithAnErrorAndNoSocket) {
  const fs::path outsideFlash = dir_ / "ram.bin";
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
    NvsimProcess process;
    ASSERT_TRUE(process.Start(arguments));
    const auto code = process.WaitExit(10s);
    EXPECT_TRUE(code.has_value() && *code != 0) << options[0] << " " << options[1];
    EXPECT_FALSE(process.ErrorOutput().empty()) << options[0] << " " << options[1];
    EXPECT_FALSE(fs::exists(socket_)) << options[0] << " " << options[1];
  }
}

TEST_F(NvsimProgram, HelpDescribesTheOptions) {
  ASSERT_TRUE(process_.Start({"--help"}));
  const auto line = process_.FirstLine(10s);
  EXPECT_EQ(process_.WaitExit(10s), 0);
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(line->find("nvsim"), std::string::npos);
}

}  // namespace
}  // namespace nvkit::sim::testing
