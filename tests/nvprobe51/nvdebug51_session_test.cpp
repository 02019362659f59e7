// nvdebug session, go and step driving NVPROBE51 against nvsim running the SDCC-built counter
// program: code addresses with and without the space prefix, names from SDCC's linker map, the
// 16-bit stop line, and the commands the 8051 driver cannot carry out.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "environment_override.h"
#include "nvdebug_run.h"
#include "nvkit/fixtures_paths.h"
#include "simulator_command_log.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

class NvdebugSession51 : public ::testing::Test {
 protected:
  RunResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(),
                     {"--project", folder.Path() + "/project.ini", "--target", "8051"});
    return RunNvdebug(folder, std::move(arguments));
  }
  // Session and go: names from the map; the time-out only guards against a run that never stops.
  RunResult RunTo(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(),
                     {"--symbols", NVKIT_FIXTURE_MCS51_COUNTER_MAP, "--run-timeout", "30"});
    return Run(std::move(arguments));
  }
  RunResult Session(const std::string& script) {
    const std::string path = folder.Path() + "/script.txt";
    std::ofstream(path) << script;
    return RunTo({"session", "--script", path});
  }

  TempFolder folder;
  SimulatorProcess simulator{{"--device", "probe-8051", "--load", NVKIT_FIXTURE_MCS51_COUNTER}};
};

struct ScriptCase {
  const char* name;
  const char* script;
  const char* output;  // found in standard output as it is
};

void PrintTo(const ScriptCase& c, std::ostream* out) {
  *out << c.name;
}

class Scripts51 : public NvdebugSession51, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(Scripts51, PrintTheExpectedLines) {
  const ScriptCase& c = GetParam();
  const RunResult run = Session(c.script);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(c.output), std::string::npos) << run.out;
}

// The counter loop: main at 0x0062 increments `counter` (D:0x08) at 0x0064, stores it at 0x0065
// and adds it to `total` from 0x0067 on; 0x0075 jumps back to main.
INSTANTIATE_TEST_SUITE_P(
    Session, Scripts51,
    ::testing::Values(
        ScriptCase{"BreakAtACodeAddressThenStep", "break C:0x0067\ngo\nstep 2\nregs\n",
                   "breakpoint 1 at C:0x0067\n"
                   "running\n"
                   "stopped at C:0x0067 breakpoint\n"
                   "stopped at C:0x0069 step\n"
                   "stopped at C:0x006B step\n"
                   "R0: 0x"},
        ScriptCase{"ABareNumberIsACodeAddress", "break 0x67\ngo\nregs\n",
                   "stopped at C:0x0067 breakpoint\n"},
        ScriptCase{"RegsShowsTheEightBitCore", "go C:0x0069\nregs\n", "PC: 0x0069\n"},
        ScriptCase{"BreakAtAMapSymbol", "break _main\ngo\n", "stopped at C:0x0062 breakpoint\n"},
        ScriptCase{"GoToASymbolWithoutItsUnderscore", "go main\n",
                   "stopped at C:0x0062 breakpoint\n"},
        ScriptCase{"ACountStopsAtThatHit", "go main\nbreak main 3\ngo\nread counter 1\nlist\n",
                   "stopped at C:0x0062 breakpoint\nD:0x08: 03"},
        ScriptCase{"ACountIsUsedUp", "break C:0x0067 2\ngo\nlist\ngo\nread _counter 1\n",
                   "1: break C:0x0067 count 1\nrunning\nstopped at C:0x0067 breakpoint\nD:0x08: 03"},
        ScriptCase{"VariablesLiveInTheirSpace", "break C:0x0067\ngo\ngo\nread D:0x08 1\n",
                   "D:0x08: 02"},
        ScriptCase{"ListAndDelete",
                   "break C:0x0067\nbreak main 2\nlist\ndelete 0x0067\nlist\ndelete all\nlist\n",
                   "1: break C:0x0067 count 1\n2: break C:0x0062 count 2\n"
                   "deleted C:0x0067\n"
                   "2: break C:0x0062 count 2\n"
                   "deleted 1\n"},
        ScriptCase{"WriteThenRead", "write X:0x0010 a1b2\nread X:0x0010 2\n", "X:0x0010: a1 b2"}),
    [](const ::testing::TestParamInfo<ScriptCase>& test) { return test.param.name; });

struct RefusalCase {
  const char* name;
  const char* line;
  const char* error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

class Refusals51 : public NvdebugSession51, public ::testing::WithParamInterface<RefusalCase> {};

// A refused command fails the session's exit status, and the next command still runs.
TEST_P(Refusals51, AreReportedAndTheSessionGoesOn) {
  const RefusalCase& c = GetParam();
  const RunResult run = Session(std::string(c.line) + "\ngo main\n");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("stopped at C:0x0062 breakpoint\n"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Session, Refusals51,
    ::testing::Values(
        RefusalCase{"Watch", "watch D:0x08 1 write", "this driver has no watchpoints"},
        RefusalCase{"UnknownSymbol", "break nowhere", "'nowhere' is neither an address nor"},
        RefusalCase{"BeyondTheCodeSpace", "go 0x10000", "'0x10000' is neither an address nor"},
        RefusalCase{"OutsideItsSpace", "break C:0x10000", "'C:0x10000' is neither"},
        RefusalCase{"NoBreakpointThere", "delete main", "no breakpoint at C:0x0062"}),
    [](const ::testing::TestParamInfo<RefusalCase>& test) { return test.param.name; });

// A stop that comes just as a run ends (made to land exactly there) does not end the next go at
// once: the core runs one more loop, counting once.
TEST_F(NvdebugSession51, AStopThatComesAsTheRunEndsDoesNotEndTheNextGo) {
  const WithVariable stopAsRunEnds("NVDEBUG_TEST_STOP_AT", "end");
  const RunResult run = Session("break _main\ngo\ngo\nread counter 1\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("D:0x08: 01"), std::string::npos) << "the second go did not run:\n"
                                                           << run.out;
}

// A halt that comes as the go begins (made to land before the driver has started it) halts the
// core the go started, at once: the adapter sees Run, then Halt after at most a status query or
// two, not the core left running while the go waits for a halt nobody sends.
TEST_F(NvdebugSession51, AStopThatComesAsTheGoBeginsHaltsTheCoreItStarted) {
  const std::string log = folder.Path() + "/commands.log";
  const SimulatorProcess logged{
      {"--device", "probe-8051", "--load", NVKIT_FIXTURE_MCS51_COUNTER, "--log", log}};
  const WithVariable stopAsGoBegins("NVDEBUG_TEST_STOP_AT", "begin");
  const RunResult run = Session("go\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(" halt request\n"), std::string::npos) << run.out;
  const auto sent = CommandsInLog(log, {" Run ", " Halt ", " Query status "});
  const auto queries = CommandsFromTo(sent, " Run ", " Halt ");
  ASSERT_TRUE(queries) << "the go never started and halted the core";
  EXPECT_LE(*queries, 3) << "status queries while the core ran on";
}

TEST_F(NvdebugSession51, OneShotGoAndStepPrintTheShortStopLine) {
  const RunResult go = RunTo({"go", "main"});
  ASSERT_EQ(go.status, 0) << go.err;
  EXPECT_NE(go.out.find("stopped at C:0x0062 breakpoint\n"), std::string::npos) << go.out;
  const RunResult step = Run({"step", "2"});
  ASSERT_EQ(step.status, 0) << step.err;
  EXPECT_NE(step.out.find("stopped at C:0x0064 step\nstopped at C:0x0065 step\n"), std::string::npos)
      << step.out;
}

TEST_F(NvdebugSession51, AFileThatIsNoMapIsRefused) {
  const std::string path = folder.Path() + "/empty.map";
  std::ofstream(path) << "nothing here\n";
  const RunResult run = RunNvdebug(folder, {"--project", folder.Path() + "/project.ini", "--target",
                                            "8051", "go", "--symbols", path, "main"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("has no global symbols of a linker map"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace nvkit::e2e
