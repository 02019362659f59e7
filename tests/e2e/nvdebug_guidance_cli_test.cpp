// What a new user is told when a run cannot go ahead: the options a refused connect used and
// where they are kept, RAM loads aimed at flash, a simulator socket nobody serves, a second
// simulator on a served socket and a command for the other target family. And that --options
// changes one run, not the project.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "environment_override.h"
#include "ide/project_file.h"
#include "nvdebug_run.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

// Each test gets a fresh temporary folder, and every Run reads and writes the same project file in
// it, so options set by one run are seen by the next. The folder member is declared before
// project, so it is built first and folder.Path() is valid when project is initialized.
class NvdebugGuidance : public ::testing::Test {
 protected:
  // The arguments are taken by value, so putting "--project <project>" at their front leaves the
  // caller's vector as it was.
  RunResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--project", project});
    return RunNvdebug(folder, std::move(arguments));
  }
  // The options kept in the project's NVPROBE section, which are what outlives a single run.
  std::string Kept() { return host::ReadProject(project, "NVPROBE").options; }
  // Only stderr is searched, and any substring counts as a match.
  bool Says(const RunResult& run, const std::string& text) {
    return run.err.find(text) != std::string::npos;
  }

  TempFolder folder;
  std::string project = folder.Path() + "/project.ini";
};

// Uses no fixture and no simulator. NV_VHID_SOCKET names a path in a fresh folder where nothing
// was started, so each command must fail on the missing listener.
TEST(NvdebugSimulatorSocket, NoSimulatorOnTheSocketIsNamedAsTheCause) {
  TempFolder folder;
  const std::string socket = folder.Path() + "/nobody.sock";
  WithVariable bus("NV_VHID_SOCKET", socket);
  // The third case's arguments[0] is "--target", and that is the word the failure message prints
  // for it.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"info"}, {"list"}, {"--target", "8051", "regs"}}) {
    const RunResult run = RunNvdebug(folder, arguments);
    EXPECT_EQ(run.status, 1) << arguments[0];
    EXPECT_NE(run.err.find("no simulator listens on " + socket + " (NV_VHID_SOCKET)"),
              std::string::npos)
        << run.err;
  }
  // doctor reports on stdout with a "problem:" prefix rather than on stderr, and it still exits 1.
  const RunResult doctor = RunNvdebug(folder, {"doctor"});
  EXPECT_EQ(doctor.status, 1);
  EXPECT_NE(doctor.out.find("problem: no simulator listens on " + socket), std::string::npos)
      << doctor.out;
}

// The simulator is started with --trace-units, so a connect using -TO19 succeeds here; the next
// test shows it refused without them. The kept option -TC48000000 is the one that must survive the
// --options run.
TEST_F(NvdebugGuidance, OptionsGivenForOneRunLeaveTheProjectAsItWas) {
  SimulatorProcess simulator({"--trace-units"});
  ASSERT_TRUE(simulator.Running());
  ASSERT_EQ(Run({"options", "set", "-TC48000000"}).status, 0);
  ASSERT_EQ(Kept(), "-TC48000000");

  const RunResult traced = Run({"--options", "-TO19", "read", "0xE0001000", "4"});
  EXPECT_EQ(traced.status, 0) << traced.err;
  // The project must still hold only what "options set" stored, with nothing from --options added.
  EXPECT_EQ(Kept().find("-TO19"), std::string::npos) << Kept();
  const RunResult shown = Run({"options", "show"});
  EXPECT_EQ(shown.out.find("-TO19"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("-TC48000000"), std::string::npos) << shown.out;
}

TEST_F(NvdebugGuidance, ARefusedConnectNamesTheOptionAndWhereItIsKept) {
  SimulatorProcess simulator;  // no trace units
  ASSERT_TRUE(simulator.Running());
  // Kept in the project, -TO19 makes the connect fail, and the message names the option, the
  // project path with its section, and the command that changes it.
  ASSERT_EQ(Run({"options", "set", "-TO19"}).status, 0);
  const RunResult kept = Run({"read", "0x20000000", "4"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_TRUE(Says(kept, "the trace option -TO19")) << kept.err;
  EXPECT_TRUE(Says(kept, "kept in the project " + project + " [NVPROBE]")) << kept.err;
  EXPECT_TRUE(Says(kept, "'nvdebug options set TEXT' changes them")) << kept.err;

  // Setting an empty string clears the kept options, so the next failure can only come from
  // --options, and the message must say so.
  ASSERT_EQ(Run({"options", "set", ""}).status, 0);
  const RunResult given = Run({"--options", "-TO19", "read", "0x20000000", "4"});
  EXPECT_EQ(given.status, 1);
  EXPECT_TRUE(Says(given, "the trace option -TO19 of the options \"-TO19\" given by --options"))
      << given.err;
  // With nothing kept and no --options, the same read succeeds: the refusal came from the option
  // alone, and --options left nothing behind.
  EXPECT_EQ(Run({"read", "0x20000000", "4"}).status, 0);
}

TEST_F(NvdebugGuidance, ARamLoadIntoFlashIsRefusedBeforeAnythingIsWritten) {
  SimulatorProcess simulator;
  ASSERT_TRUE(simulator.Running());
  const std::string image = folder.Path() + "/at-flash.bin";
  std::ofstream(image, std::ios::binary) << std::string(64, '\x5A');
  // 0x3FE0 is given as a RAM load address; the refusal must come before any write, so stdout stays
  // empty.
  const RunResult load = Run({"load", image, "0x3FE0"});
  EXPECT_EQ(load.status, 1);
  EXPECT_TRUE(Says(load, "0x00003FE0 is flash; use nvdebug flash")) << load.err;
  EXPECT_EQ(load.out, "");
}

TEST_F(NvdebugGuidance, DriverRecordsAreForVerboseAndTheLastLineSaysWhatFailed) {
  SimulatorProcess simulator;
  ASSERT_TRUE(simulator.Running());
  const RunResult plain = Run({"read", "0x30000000", "4"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_FALSE(Says(plain, "->New_MemOpt_ReadMemData failed.")) << plain.err;
  EXPECT_TRUE(Says(plain, "reading 4 bytes at 0x30000000 failed")) << plain.err;
  // Takes the last line of stderr: searching back from size() - 2 skips the trailing newline. For
  // example, with "a\nb\n" the search finds index 1, so last is "b\n". When there is no earlier
  // newline, npos + 1 wraps to 0 and the whole text is kept.
  const std::string last = plain.err.substr(plain.err.rfind('\n', plain.err.size() - 2) + 1);
  EXPECT_NE(last.find("at 0x30000000: the adapter refused the access"), std::string::npos)
      << plain.err;
  EXPECT_NE(last.find("--verbose"), std::string::npos) << last;

  // With --verbose, the driver's own record appears, and it carries its calling step as a prefix.
  const RunResult verbose = Run({"--verbose", "read", "0x30000000", "4"});
  EXPECT_EQ(verbose.status, 1);
  EXPECT_TRUE(Says(verbose, "SWD_ReadARMMem->New_MemOpt_ReadMemData failed.")) << verbose.err;
}

// The inner block ends cortexM's lifetime before mcs51 is constructed, so the two simulators are
// never alive together.
TEST_F(NvdebugGuidance, ACommandForTheOtherTargetFamilySuggestsTarget) {
  {
    SimulatorProcess cortexM;
    ASSERT_TRUE(cortexM.Running());
    const RunResult run = Run({"--target", "8051", "regs"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Says(run, "serves a Cortex-M target: leave out --target 8051")) << run.err;
  }
  SimulatorProcess mcs51({"--device", "probe-8051"});
  ASSERT_TRUE(mcs51.Running());
  const RunResult run = Run({"regs"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Says(run, "serves an 8051 target: add --target 8051")) << run.err;
}

// A second simulator process is started on the first one's socket. FinishNvdebugWithin waits at
// most 20 s and sets hung if it has not ended, so a second process that serves or blocks fails the
// test rather than stalling it.
TEST(NvsimSocket, ASecondSimulatorOnALiveSocketIsRefusedWithTheFirstOnesPid) {
  SimulatorProcess first;
  ASSERT_TRUE(first.Running());
  TempFolder folder;
  const StartedNvdebug second = StartProgram(folder, NVSIM_PATH, {"--socket", first.Socket()},
                                             "second");
  bool hung = false;
  const RunResult ended = FinishNvdebugWithin(second, std::chrono::seconds(20), hung);
  EXPECT_FALSE(hung);
  EXPECT_NE(ended.status, 0);
  EXPECT_NE(ended.err.find("already serves " + first.Socket()), std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find("(pid "), std::string::npos) << ended.err;
  // The first one still answers.
  EXPECT_EQ(RunNvdebug(folder, {"info"}).status, 0);
}

}  // namespace
}  // namespace nvkit::e2e
