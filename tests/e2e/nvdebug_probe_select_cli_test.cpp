// nvdebug list and --probe with several NV-Probes on one virtual bus, each with its own target.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "nvdebug_run.h"
#include "sim/cortexm/cortexm_target.h"
#include "sim/probe/cortexm_probe.h"
#include "sim/vhid/bus_server.h"

namespace nvkit::e2e {
namespace {

// Each target gets its own mark at this address, so a read there shows which probe answered.
constexpr uint32_t kMarkAddress = 0x20000000;

// Two probes: NVP000001 (firmware 2.00) whose target holds 0x11111111 at kMarkAddress, and
// NVP000002 (firmware 1.05) whose target holds 0x22222222 there.
class TwoProbes : public ::testing::Test {
 protected:
  // Both probes are added before the bus starts. NV_VHID_SOCKET is overwritten so that the nvdebug
  // processes started by RunNvdebug find this bus. If Start fails, the ASSERT returns from SetUp
  // before setenv.
  void SetUp() override {
    bus_ = std::make_unique<sim::VirtualHidBus>(folder_.Path() + "/bus.sock");
    AddProbe("NVP000001", 2, 0, 0x11111111);
    AddProbe("NVP000002", 1, 5, 0x22222222);
    std::string error;
    ASSERT_TRUE(bus_->Start(&error)) << error;
    ::setenv("NV_VHID_SOCKET", bus_->SocketPath().c_str(), 1);
  }
  // Stops the bus and removes the variable, so later tests in the process do not see a stale
  // socket.
  void TearDown() override {
    bus_->Stop();
    ::unsetenv("NV_VHID_SOCKET");
  }

  RunResult Nvdebug(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--project", folder_.Path() + "/project.ini"});
    return RunNvdebug(folder_, arguments);
  }

 private:
  // The mark is stored least significant byte first. The shared_ptr is held both by the probe and
  // by targets_, keeping each target alive for the fixture. An ASSERT failure here returns only
  // from AddProbe, not from SetUp.
  void AddProbe(const std::string& serial, uint16_t major, uint16_t minor, uint32_t mark) {
    auto target = std::shared_ptr<sim::CortexMTarget>(sim::CortexMTarget::Create({}));
    const std::array<uint8_t, 4> bytes = {
        static_cast<uint8_t>(mark), static_cast<uint8_t>(mark >> 8),
        static_cast<uint8_t>(mark >> 16), static_cast<uint8_t>(mark >> 24)};
    ASSERT_TRUE(target->WriteMemory(kMarkAddress, bytes));
    sim::ProbeConfig config;
    config.serial = serial;
    config.path = "nvprobe-" + serial;
    config.firmwareMajor = major;
    config.firmwareMinor = minor;
    ASSERT_TRUE(bus_->AddDevice(std::make_unique<sim::CortexMProbe>(config, target, nullptr)));
    targets_.push_back(target);
  }

  TempFolder folder_;
  std::unique_ptr<sim::VirtualHidBus> bus_;
  std::vector<std::shared_ptr<sim::CortexMTarget>> targets_;
};

// Firmware is printed as major.minor with two minor digits, so 1 and 5 show as "1.05". The last
// column is config.path.
TEST_F(TwoProbes, ListShowsEachProbeWithSerialAndFirmware) {
  const RunResult run = Nvdebug({"list"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("0x7601   NVP000001        2.00      nvprobe-NVP000001\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("0x7601   NVP000002        1.05      nvprobe-NVP000002\n"),
            std::string::npos)
      << run.out;
}

TEST_F(TwoProbes, ProbeOptionPicksTheTargetBehindThatSerial) {
  struct Case {
    std::vector<std::string> choice;
    int status;
    std::string expected;  // on stdout for success, on stderr otherwise
  };
  // With no --probe, the first probe found is used. An unknown serial exits 1 with its message on
  // stderr.
  const Case cases[] = {
      {{}, 0, "20000000: 11 11 11 11"},  // the driver's own choice: the first found
      {{"--probe", "NVP000001"}, 0, "20000000: 11 11 11 11"},
      {{"--probe", "NVP000002"}, 0, "20000000: 22 22 22 22"},
      {{"--probe", "NVP999999"}, 1, "no NV-Probe with serial NVP999999 is attached"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.choice;
    arguments.insert(arguments.end(), {"read", "0x20000000", "4"});
    const RunResult run = Nvdebug(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    // For the cases that have one, c.choice[1] is the serial.
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.expected), std::string::npos)
        << (c.choice.empty() ? "no choice" : c.choice[1]) << "\n"
        << run.out << run.err;
  }
}

TEST(NoProbe, ListSaysNoneWasFound) {
  TempFolder folder;
  sim::VirtualHidBus bus(folder.Path() + "/bus.sock");
  ASSERT_TRUE(bus.Start());
  ::setenv("NV_VHID_SOCKET", bus.SocketPath().c_str(), 1);
  // The variable is unset and the bus stopped before the checks, so a failing expectation leaves
  // neither behind.
  const RunResult run = RunNvdebug(folder, {"list"});
  ::unsetenv("NV_VHID_SOCKET");
  bus.Stop();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no NV-Probe found on the virtual bus"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace nvkit::e2e
