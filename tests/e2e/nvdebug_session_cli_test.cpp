// nvdebug session, go and step against the simulator running the firmware fixture: the stop
// lines scripts rely on, names from the ELF file, failed commands that do not end the session.
#include <gtest/gtest.h>

#include <fstream>

#include "nvdebug_run.h"
#include "nvkit/fixtures_paths.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

class NvdebugSession : public ::testing::Test {
 protected:
  RunResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--project", folder.Path() + "/project.ini"});
    return RunNvdebug(folder, std::move(arguments));
  }
  RunResult Session(const std::string& script) {
    const std::string path = folder.Path() + "/script.txt";
    std::ofstream(path) << script;
    // The time-out only guards against a run that never stops.
    return Run(
        {"session", "--elf", NVKIT_FIXTURE_FIRMWARE_ELF, "--script", path, "--run-timeout", "30"});
  }

  TempFolder folder;
  SimulatorProcess simulator{{"--load", NVKIT_FIXTURE_FIRMWARE_ELF}};
};

TEST_F(NvdebugSession, BreakGoStepPrintOneStopLineEach) {
  const RunResult run = Session("break MarkProgress\ngo\nstep 3\nregs\nquit\nstep\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("stopped at 0x0000007C breakpoint\n"
                         "stopped at 0x0000007E step\n"
                         "stopped at 0x00000080 step\n"
                         "stopped at 0x00000082 step\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("PC: 0x00000082\n"), std::string::npos);
  EXPECT_EQ(run.out.find("stopped at 0x00000084"), std::string::npos) << "ran past quit";
}

TEST_F(NvdebugSession, CountAndRunToASymbolAndAWatchpointOnAVariable) {
  const RunResult run = Session(
      "break MarkProgress 2\ngo\nread loopCounter 4\ndelete all\ngo MarkProgress\n"
      "read loopCounter 4\n"
      "watch lastMarked 4 write\ngo\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("stopped at 0x0000007C breakpoint\n20000014: 00 02 00 00"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("stopped at 0x0000007C breakpoint\n20000014: 00 03 00 00"),
            std::string::npos);
  EXPECT_NE(run.out.find("stopped at 0x00000082 watchpoint\n"), std::string::npos);
}

TEST_F(NvdebugSession, AFailedCommandIsReportedAndTheSessionGoesOn) {
  const RunResult run =
      Session("frobnicate\nbreak NoSuchFunction\nwatch lastMarked 3\ngo\nread 0x20000000 4\n");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("unknown command 'frobnicate'"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("'NoSuchFunction'"), std::string::npos);
  EXPECT_NE(run.err.find("breakpoints could not be placed"), std::string::npos);
  EXPECT_EQ(run.out.find("stopped at"), std::string::npos) << "a refused run printed a stop";
  EXPECT_NE(run.out.find("20000000: "), std::string::npos) << "the session ended early";
}

TEST_F(NvdebugSession, OneShotGoHaltsAtTheTimeoutAndStepStepsN) {
  const RunResult go = Run({"go", "--run-timeout", "0.3"});
  ASSERT_EQ(go.status, 0) << go.err;
  EXPECT_EQ(go.out.rfind("stopped at 0x000000"), 0u) << go.out;
  EXPECT_NE(go.out.find(" timeout\n"), std::string::npos) << go.out;
  const RunResult step = Run({"step", "2"});
  ASSERT_EQ(step.status, 0) << step.err;
  EXPECT_EQ(std::count(step.out.begin(), step.out.end(), '\n'), 2) << step.out;
}

}  // namespace
}  // namespace nvkit::e2e
