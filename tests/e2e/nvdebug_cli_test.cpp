// The nvdebug program against the simulator, as a user runs it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "environment_override.h"
#include "nvdebug_run.h"
#include "platform/hid/virtual_bus_client.h"
#include "platform/ini_profile.h"
#include "platform/reply_timeout.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

class NvdebugProgram : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string project() const { return folder.Path() + "/project.ini"; }
};

TEST_F(NvdebugProgram, InfoPrintsAdapterTargetAndRegisters) {
  SimulatorProcess simulator({"--fw-major", "2", "--fw-minor", "0x0103", "--hw-version", "3"});
  ASSERT_TRUE(simulator.Running());
  const RunResult run = RunNvdebug(folder, {"--project", project(), "info"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Adapter hardware: V3\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Adapter firmware: V02.13\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ID code: 0x0BB11477\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("PC: 0x"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("xPSR: 0x01000000\n"), std::string::npos) << run.out;
}

TEST_F(NvdebugProgram, RefusedTargetFailsWithTheDriversStatusText) {
  SimulatorProcess simulator({"--idcode", "0x0B911477"});
  ASSERT_TRUE(simulator.Running());
  const RunResult run = RunNvdebug(folder, {"--project", project(), "info"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("No Cortex-M SW Device Found"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("ID code"), std::string::npos) << run.out;
}

TEST_F(NvdebugProgram, ResetReportsTheTargetReset) {
  SimulatorProcess simulator;
  ASSERT_TRUE(simulator.Running());
  const RunResult run = RunNvdebug(folder, {"--project", project(), "reset"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Target reset.\n"), std::string::npos) << run.out;
}

TEST_F(NvdebugProgram, ProjectKeepsTheOptionsBetweenRuns) {
  SimulatorProcess simulator;
  ASSERT_TRUE(simulator.Running());
  ASSERT_EQ(RunNvdebug(folder, {"--project", project(), "options", "set", "-S2 -FO1"}).status, 0);
  ASSERT_EQ(RunNvdebug(folder, {"--project", project(), "info"}).status, 0);
  const std::string first = platform::IniReadString(project(), "NVPROBE", "Options", "");
  EXPECT_EQ(first.rfind("-U -O78 -S2 -C0 -N00", 0), 0u) << first;
  ASSERT_EQ(RunNvdebug(folder, {"--project", project(), "info"}).status, 0);
  EXPECT_EQ(platform::IniReadString(project(), "NVPROBE", "Options", ""), first);
  EXPECT_EQ(platform::IniReadString(project(), "NVPROBE", "DLGUARM", "").rfind("(105=", 0), 0u);
}

TEST_F(NvdebugProgram, NoAdapterFailsAndBadDriverPathIsReported) {
  setenv("NV_VHID_SOCKET", (folder.Path() + "/none.sock").c_str(), 1);
  const RunResult run = RunNvdebug(folder, {"--project", project(), "info"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("no simulator listens on " + folder.Path() + "/none.sock"),
            std::string::npos)
      << run.err;
  const RunResult bad = RunNvdebug(folder, {"--driver", folder.Path() + "/missing.so", "info"});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("cannot load driver"), std::string::npos) << bad.err;
  unsetenv("NV_VHID_SOCKET");
}

// The bytes of nvdebug read's dump lines ("20000000: 00 01 ...  ascii").
std::vector<uint8_t> DumpBytes(const std::string& dump) {
  std::vector<uint8_t> bytes;
  for (std::size_t at = 0; at < dump.size();) {
    const std::size_t end = dump.find('\n', at);
    const std::string hex = dump.substr(at + 10, 47);
    for (std::size_t i = 0; i + 1 < hex.size() && hex[i] != ' '; i += 3) {
      bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    at = end == std::string::npos ? dump.size() : end + 1;
  }
  return bytes;
}

// A program that opens the adapter holds it until it closes it: another program is refused at
// once and told who holds it, and nothing of the two interleaves.
TEST_F(NvdebugProgram, AnAdapterHeldByAnotherProgramIsRefusedAtOnce) {
  SimulatorProcess simulator;
  ASSERT_TRUE(simulator.Running());
  const auto devices = platform::hid::EnumerateVirtual(simulator.Socket());
  ASSERT_EQ(devices.size(), 1u);
  auto held = platform::hid::OpenVirtual(simulator.Socket(), devices[0].path);
  ASSERT_TRUE(held);
  const RunResult refused = RunNvdebug(folder, {"--project", project(), "info"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find(fmt::format("adapter in use by another program (pid {})", ::getpid())),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.out.find("ID code"), std::string::npos) << refused.out;
  held.reset();
  const RunResult free = RunNvdebug(folder, {"--project", project(), "info"});
  EXPECT_EQ(free.status, 0) << free.err;
}

TEST_F(NvdebugProgram, TwoProgramsOnOneAdapterOneWinsTheOtherIsRefused) {
  // The writer's connect reports from the second on are answered late (each within the reply
  // time-out), so it holds the adapter for seconds after its first command.
  const WithVariable replyTimeOut(platform::kReplyTimeoutVariable, "1000");
  const std::string log = folder.Path() + "/commands.log";
  std::vector<std::string> options{"--fw-major", "2", "--log", log};
  for (int report = 2; report <= 7; ++report) {
    options.insert(options.end(), {"--fault", fmt::format("output:{}:delay:400", report)});
  }
  SimulatorProcess simulator(options);
  ASSERT_TRUE(simulator.Running());
  std::vector<uint8_t> data(8192);
  std::string hex;
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    hex += fmt::format("{:02x}", data[i]);
  }
  const StartedNvdebug writer =
      StartNvdebug(folder, {"--project", project(), "write", "0x20000000", hex}, "-writer");
  ASSERT_TRUE(WaitForText(log, "identify"));

  const RunResult other = RunNvdebug(folder, {"--project", project(), "info"});
  EXPECT_TRUE(StillRunning(writer)) << "the second program waited for the first";
  EXPECT_NE(other.status, 0);
  EXPECT_NE(other.err.find(fmt::format("adapter in use by another program (pid {})", writer.pid)),
            std::string::npos)
      << other.err;

  const RunResult wrote = FinishNvdebug(writer);
  EXPECT_EQ(wrote.status, 0) << wrote.err;
  EXPECT_EQ(wrote.out, "Wrote 8192 bytes at 0x20000000.\n");
  const RunResult read = RunNvdebug(folder, {"--project", project(), "read", "0x20000000", "8192"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(DumpBytes(read.out), data);
}

TEST_F(NvdebugProgram, EveryCommandHasHelp) {
  for (const char* command : {"info", "reset", "read", "write", "load", "regs", "setreg"}) {
    const RunResult run = RunNvdebug(folder, {command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << command;
  }
}

// The last reply of one run (the disconnect's, its seventeenth input report: identify, clock,
// connect, halt-reset, the PC and xPSR read, the reset after connect with its halt-reset and PC and
// xPSR read, and the debug-unit discovery's eight reads in nine replies) comes 1.5 s late, after
// that run gave up on it at its reply time-out of 1 s. The next run, started right away, must
// not take it for its identify reply, and says what it read.
TEST_F(NvdebugProgram, AReplyThatComesTooLateForOneRunIsNotTakenByTheNext) {
  const WithVariable replyTimeOut(platform::kReplyTimeoutVariable, "1000");
  SimulatorProcess simulator({"--fault", "input:17:delay:1500"});
  ASSERT_TRUE(simulator.Running());
  const RunResult first = RunNvdebug(folder, {"--project", project(), "info"});
  EXPECT_EQ(first.status, 0) << first.err;
  const RunResult second = RunNvdebug(folder, {"--project", project(), "info"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("ID code: 0x0BB11477\n"), std::string::npos) << second.out;
  EXPECT_EQ(second.err.find("No Cortex-M SW Device Found"), std::string::npos) << second.err;
}

}  // namespace
}  // namespace nvkit::e2e
