// The nvdebug program against the simulator, as a user runs it.
#include <gtest/gtest.h>

#include "nvdebug_run.h"
#include "platform/ini_profile.h"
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
  ASSERT_EQ(RunNvdebug(folder, {"--project", project(), "--options", "-S2 -FO1", "info"}).status,
            0);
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
  EXPECT_NE(run.err.find("No Cortex-M SW Device Found"), std::string::npos) << run.err;
  const RunResult bad = RunNvdebug(folder, {"--driver", folder.Path() + "/missing.so", "info"});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("cannot load driver"), std::string::npos) << bad.err;
  unsetenv("NV_VHID_SOCKET");
}

TEST_F(NvdebugProgram, EveryCommandHasHelp) {
  for (const char* command : {"info", "reset", "read", "write", "load", "regs", "setreg"}) {
    const RunResult run = RunNvdebug(folder, {command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << command;
  }
}

// The last reply of one run (the disconnect's, its tenth input report: identify, clock, connect,
// halt-reset, two register reads, the reset after connect with its two register reads) comes
// 2.5 s late, after that run gave up on it. The next run, started right away, must not take it
// for its identify reply, and says what it read.
TEST_F(NvdebugProgram, AReplyThatComesTooLateForOneRunIsNotTakenByTheNext) {
  SimulatorProcess simulator({"--fault", "input:10:delay:2500"});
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
