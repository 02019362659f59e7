// nvdebug session, go and step against the simulator running the firmware fixture: the stop
// lines scripts rely on, names from the ELF file, failed commands that do not end the session.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "environment_override.h"
#include "nvdebug_run.h"
#include "nvkit/fixtures_paths.h"
#include "simulator_command_log.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

// Global options, then the session on the firmware's symbols; the time-out only guards against a
// run that never stops.
std::vector<std::string> SessionArguments(const TempFolder& folder) {
  return {"--project", folder.Path() + "/project.ini", "session",
          "--elf",     NVKIT_FIXTURE_FIRMWARE_ELF,     "--run-timeout",
          "30"};
}

bool Type(const StartedNvdebug& run, const std::string& text) {
  return write(run.input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Ends the session's input, then waits a bounded time for its end; `hung` when killed.
RunResult EndInputAndFinish(StartedNvdebug run, bool& hung) {
  if (run.input >= 0) close(run.input);
  run.input = -1;
  return FinishNvdebugWithin(run, std::chrono::seconds(60), hung);
}

class NvdebugSession : public ::testing::Test {
 protected:
  RunResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--project", folder.Path() + "/project.ini"});
    return RunNvdebug(folder, std::move(arguments));
  }
  RunResult Session(const std::string& script) {
    const std::string path = folder.Path() + "/script.txt";
    std::ofstream(path) << script;
    std::vector<std::string> arguments = SessionArguments(folder);
    arguments.insert(arguments.end(), {"--script", path});
    return RunNvdebug(folder, std::move(arguments));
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
  const RunResult run = Session("frobnicate\nbreak NoSuchFunction\nread 0x20000000 4\n");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("unknown command 'frobnicate'"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("'NoSuchFunction'"), std::string::npos);
  EXPECT_NE(run.out.find("20000000: "), std::string::npos) << "the session ended early";
}

// Arguments the driver would refuse at the next run (or that would run for hours) are refused
// by the command that takes them, with what is wrong; nothing is set up.
struct RefusedArgument {
  const char* line;
  const char* error;
};

TEST_F(NvdebugSession, ArgumentsThatCannotWorkAreRefusedByTheirCommand) {
  const RefusedArgument cases[] = {
      {"break 0x94 99999999999", "COUNT 99999999999 is too large: at most 4294967295"},
      {"break 0x94 0", "COUNT must be a number above 0"},
      {"watch 0x20000010 0", "watch: cannot watch 0 bytes at 0x20000010"},
      {"watch 0x20000010 3", "watch: cannot watch 3 bytes at 0x20000010"},
      {"watch 0x20000011 4", "watch: cannot watch 4 bytes at 0x20000011"},
      {"watch 0xFFFFFFFF", "watch: cannot watch 4 bytes at 0xFFFFFFFF"},
      {"step 0", "N must be at least 1"},
  };
  for (const RefusedArgument& c : cases) {
    const RunResult run = Session(std::string(c.line) + "\nlist\n");
    EXPECT_NE(run.status, 0) << c.line;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.line << ": " << run.err;
    EXPECT_EQ(run.out.find("1: "), std::string::npos) << c.line << ": set up anyway";
    EXPECT_EQ(run.out.find("stopped at"), std::string::npos) << c.line << ": stepped";
  }
  // The simulated core has two watchpoint comparators.
  const RunResult third = Session("watch 0x20000000\nwatch 0x20000004\nwatch 0x20000008\nlist\n");
  EXPECT_NE(third.status, 0);
  EXPECT_NE(third.err.find("watch: the target has 2 watchpoint comparators, all in use"),
            std::string::npos)
      << third.err;
  EXPECT_EQ(third.out.find("0x20000008"), std::string::npos) << third.out;
  const RunResult oneShot = Run({"step", "0"});
  EXPECT_NE(oneShot.status, 0);
  EXPECT_NE(oneShot.err.find("N must be at least 1"), std::string::npos) << oneShot.err;
}

// A script is a regular file like every other input file; standard input's lines are capped.
TEST_F(NvdebugSession, ScriptsAreRegularFilesAndInputLinesAreCapped) {
  std::vector<std::string> device = SessionArguments(folder);
  device.insert(device.end(), {"--script", "/dev/zero"});
  bool hung = false;
  const RunResult zero =
      FinishNvdebugWithin(StartNvdebug(folder, device, "-zero"), std::chrono::seconds(60), hung);
  EXPECT_FALSE(hung);
  EXPECT_NE(zero.status, 0);
  EXPECT_NE(zero.err.find("cannot read the script /dev/zero: not a regular file"),
            std::string::npos)
      << zero.err;

  const StartedNvdebug typed = StartNvdebug(folder, SessionArguments(folder), "-long", true);
  ASSERT_GE(typed.input, 0);
  ASSERT_TRUE(Type(typed, std::string(200000, 'x') + "\nread 0x20000000 4\n"));
  const RunResult result = EndInputAndFinish(typed, hung);
  EXPECT_FALSE(hung);
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("an input line is longer than 65536 bytes; it is skipped"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("unknown command"), std::string::npos) << "no piece of it ran";
  EXPECT_NE(result.out.find("20000000: "), std::string::npos) << "the next line ran";
}

TEST_F(NvdebugSession, HelpListsTheCommandsAnUnknownOneIsPointedThere) {
  const RunResult run = Session("help\nfrobnicate\n");
  for (const char* command : {"break LOC", "watch LOC", "go [LOC]", "step [N]", "regs", "help"}) {
    EXPECT_NE(run.out.find(command), std::string::npos) << command << "\n" << run.out;
  }
  EXPECT_NE(run.err.find("unknown command 'frobnicate' ('help' lists the commands)"),
            std::string::npos)
      << run.err;
}

TEST(NvdebugCommandLine, AWordThatIsNoCommandListsTheCommands) {
  TempFolder folder;
  const RunResult run = RunNvdebug(folder, {"bogus"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("'bogus' is not a command; the commands are: list, doctor, info"),
            std::string::npos)
      << run.err;
}

// A halt, Ctrl-C or run time-out that comes just as a run ends (here made to land exactly there)
// stops nothing more: the next go runs to MarkProgress's next call, after the first call's store.
TEST_F(NvdebugSession, AStopThatComesAsTheRunEndsDoesNotEndTheNextGo) {
  const WithVariable stopAsRunEnds("NVDEBUG_TEST_STOP_AT", "end");
  const RunResult run = Session("break MarkProgress\ngo\ngo\nread lastMarked 4\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(": 00 01 00 00"), std::string::npos) << "the second go did not run:\n"
                                                              << run.out;
}

// A halt that comes as the go begins (made to land before the driver has started it) halts the
// core the go started: the adapter sees go, then stop, with no more than a status query or two
// between.
TEST_F(NvdebugSession, AStopThatComesAsTheGoBeginsHaltsTheCoreItStarted) {
  const std::string log = folder.Path() + "/commands.log";
  const SimulatorProcess logged{{"--load", NVKIT_FIXTURE_FIRMWARE_ELF, "--log", log}};
  const WithVariable stopAsGoBegins("NVDEBUG_TEST_STOP_AT", "begin");
  const RunResult run = Session("go\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(" halt request\n"), std::string::npos) << run.out;
  const auto sent = CommandsInLog(log, {" go ", " stop ", " status query "});
  const auto queries = CommandsFromTo(sent, " go ", " stop ");
  ASSERT_TRUE(queries) << "the go never started and halted the core";
  EXPECT_LE(*queries, 3) << "status queries while the core ran on";
}

TEST_F(NvdebugSession, OneShotGoHaltsAtTheTimeoutAndStepStepsN) {
  const RunResult go = Run({"go", "--run-timeout", "0.3"});
  ASSERT_EQ(go.status, 0) << go.err;
  EXPECT_EQ(go.out.rfind("running\nstopped at 0x000000"), 0u) << go.out;
  EXPECT_NE(go.out.find(" timeout\n"), std::string::npos) << go.out;
  const RunResult step = Run({"step", "2"});
  ASSERT_EQ(step.status, 0) << step.err;
  EXPECT_EQ(std::count(step.out.begin(), step.out.end(), '\n'), 2) << step.out;
}

TEST_F(NvdebugSession, AValueMatchWatchIsRefusedByTheDriverAndTheSessionGoesOn) {
  const RunResult run = Session("watch lastMarked 4 write 3\ngo\nread 0x20000000 4\n");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("This target device supports only the following watchpoints:"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("stopped at"), std::string::npos) << "a refused run printed a stop";
  EXPECT_NE(run.out.find("20000000: "), std::string::npos) << "the session ended early";
}

// Stopping a run or a long step count from the keyboard while it goes on: a `halt` line or
// Ctrl-C. A line typed during the run waits its turn and runs once the target has stopped.
struct InteractiveStop {
  const char* name;
  const char* command;  // the run
  const char* started;  // the output line that shows it under way, just before the stop line
  const char* typedDuringRun;
  bool interrupt;  // Ctrl-C after the typed lines
};

void PrintTo(const InteractiveStop& stop, std::ostream* out) {
  *out << stop.name;
}

class NvdebugSessionStop : public NvdebugSession,
                           public ::testing::WithParamInterface<InteractiveStop> {};

TEST_P(NvdebugSessionStop, StopsTheRunWithAHaltRequestLine) {
  const InteractiveStop& stop = GetParam();
  const StartedNvdebug run = StartNvdebug(folder, SessionArguments(folder), "", true);
  ASSERT_GE(run.input, 0);
  ASSERT_TRUE(Type(run, stop.command));
  ASSERT_TRUE(WaitForText(run.outPath, stop.started)) << ReadFile(run.errPath);
  ASSERT_TRUE(Type(run, stop.typedDuringRun));
  if (stop.interrupt) {
    ASSERT_EQ(kill(run.pid, SIGINT), 0);
  }
  EXPECT_TRUE(WaitForText(run.outPath, " halt request\n")) << ReadFile(run.outPath);
  // The end of the input ends the halted session; a step count that went on would take minutes.
  bool hung = false;
  const RunResult result = EndInputAndFinish(run, hung);
  EXPECT_FALSE(hung);
  EXPECT_EQ(result.status, 0) << result.err;
  const std::size_t halted = result.out.find(" halt request\n");
  ASSERT_NE(halted, std::string::npos) << result.out;
  const std::string end = result.out.substr(result.out.rfind(stop.started, halted));
  const std::regex stopThenRegisters(std::string(stop.started) +
                                     "stopped at 0x([0-9A-F]{8}) halt request\n"
                                     "(.*\n)*PC: 0x\\1\n");
  EXPECT_TRUE(std::regex_search(end, stopThenRegisters)) << end;
  EXPECT_EQ(result.out.find("timeout"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Keyboard, NvdebugSessionStop,
    ::testing::Values(
        InteractiveStop{"HaltLine", "go\n", "running\n", "regs\nhalt\n", false},
        InteractiveStop{"CtrlC", "go\n", "running\n", "regs\n", true},
        InteractiveStop{"HaltLineDuringSteps", "step 5000000\n", " step\n", "regs\nhalt\n", false},
        InteractiveStop{"CtrlCDuringSteps", "step 5000000\n", " step\n", "regs\n", true}),
    [](const ::testing::TestParamInfo<InteractiveStop>& test) { return test.param.name; });

}  // namespace
}  // namespace nvkit::e2e

namespace nvkit::e2e {
namespace {

// The session's `trace` on a target with trace units: the counters traceFlags enables show a
// number, the others their caption alone.
TEST(NvdebugTrace, PrintsTheEventCountersAsTheWindowShowsThem) {
  TempFolder folder;
  SimulatorProcess simulator{{"--load", NVKIT_FIXTURE_FIRMWARE_ELF, "--trace-units"}};
  const std::string script = folder.Path() + "/script.txt";
  std::ofstream(script) << "step 50\ntrace\nquit\n";
  std::vector<std::string> arguments = SessionArguments(folder);
  arguments.insert(arguments.begin(), {"--options", "-TO33"});  // trace on, CPI counter on
  arguments.insert(arguments.end(), {"--script", script});
  const RunResult run = RunNvdebug(folder, std::move(arguments));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("\nCPICNT:   [0-9]+\nEXCCNT:\nSLEEPCNT:\n"
                                                    "LSUCNT:\nFOLDCNT:\n$")))
      << run.out;

  // With trace off nothing is read: the fields stay empty and a note says why.
  std::ofstream(script) << "trace\nquit\n";
  arguments = SessionArguments(folder);
  arguments.insert(arguments.begin(), {"--options", "-TO32"});
  arguments.insert(arguments.end(), {"--script", script});
  const RunResult off = RunNvdebug(folder, std::move(arguments));
  ASSERT_EQ(off.status, 0) << off.err;
  EXPECT_EQ(off.out, "CPICNT:\nEXCCNT:\nSLEEPCNT:\nLSUCNT:\nFOLDCNT:\n");
  EXPECT_NE(off.err.find("trace is off"), std::string::npos) << off.err;
}

}  // namespace
}  // namespace nvkit::e2e
