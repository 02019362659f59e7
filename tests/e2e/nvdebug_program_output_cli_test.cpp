// nvdebug run, rtt and --connect attach against the simulator: the semihosting fixture prints
// what an independent implementation (qemu's micro:bit) prints and exits with the same code; the
// RTT fixture's lines stream from a running target that attaching neither resets nor halts; a run
// that does not end stops at its time limit or on Ctrl-C with the location in the source.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <regex>

#include "nvdebug_run.h"
#include "nvkit/fixtures_paths.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

constexpr const char* kQemu = "qemu-system-arm";

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    if (access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// The highest N of the "rtt line N" lines in `text`, and the first.
std::pair<int, int> LineNumbers(const std::string& text) {
  static const std::regex kLine("rtt line ([0-9]+)\n");
  int first = -1;
  int last = -1;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kLine);
       it != std::sregex_iterator(); ++it) {
    const int number = std::stoi((*it)[1].str());
    if (first < 0) first = number;
    last = std::max(last, number);
  }
  return {first, last};
}

// How many of the flood's numbered lines ("%08x" from 0) `text` holds in order, before the
// first line that breaks the count (a lost, doubled or foreign line), whose text goes to `broken`.
uint32_t FloodLinesInOrder(const std::string& text, std::string& broken) {
  uint32_t lines = 0;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    if (text.substr(at, end - at) != fmt::format("{:08x}", lines)) {
      broken = text.substr(at, end - at);
      break;
    }
    ++lines;
  }
  return lines;
}

class ProgramOutput : public ::testing::Test {
 protected:
  std::vector<std::string> With(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--project", folder.Path() + "/project.ini"});
    return arguments;
  }
  RunResult Run(std::vector<std::string> arguments) {
    return RunNvdebug(folder, With(std::move(arguments)));
  }

  TempFolder folder;
};

class RunOnSimulator : public ProgramOutput {
 protected:
  SimulatorProcess simulator;
};

TEST_F(RunOnSimulator, SemihostingProgramPrintsWhatQemuPrintsAndEndsWithItsExitCode) {
  const RunResult run = Run({"run", NVKIT_FIXTURE_HELLO_RDIMON, "--timeout", "60"});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.out, "hello from the target\nline 1 of 3\nline 2 of 3\nline 3 of 3\n");
  if (!OnPath(kQemu)) GTEST_SKIP() << kQemu << " is not installed (scripts/setup.sh installs it)";
  const StartedNvdebug qemu =
      StartProgram(folder, kQemu,
                   {"-M", "microbit", "-semihosting", "-nographic", "-monitor", "none", "-serial",
                    "none", "-kernel", NVKIT_FIXTURE_HELLO_RDIMON},
                   "qemu");
  bool hung = false;
  const RunResult reference = FinishNvdebugWithin(qemu, std::chrono::seconds(60), hung);
  ASSERT_FALSE(hung) << "qemu did not end";
  EXPECT_EQ(run.out, reference.out);
  EXPECT_EQ(run.status, reference.status);
}

TEST_F(RunOnSimulator, SecondRunSkipsTheUnchangedSectors) {
  ASSERT_EQ(Run({"run", NVKIT_FIXTURE_HELLO_RDIMON}).status, 3);
  const RunResult again = Run({"run", NVKIT_FIXTURE_HELLO_RDIMON});
  EXPECT_EQ(again.status, 3) << again.err;
  EXPECT_NE(again.err.find("Unchanged sectors skipped: "), std::string::npos) << again.err;
  EXPECT_EQ(again.out, "hello from the target\nline 1 of 3\nline 2 of 3\nline 3 of 3\n");
}

TEST_F(RunOnSimulator, ARunWithoutExitStopsAtItsTimeLimitWithTheSourceLocation) {
  const RunResult run = Run({"run", NVKIT_FIXTURE_FIRMWARE_ELF, "--timeout", "1"});
  EXPECT_EQ(run.status, 124) << run.err;
  EXPECT_TRUE(
      std::regex_search(run.err, std::regex("no exit within 1 s, stopped at 0x000000[0-9A-F]{2} "
                                            "<(main|MarkProgress)> \\(.*main\\.c:[0-9]+\\)\n")))
      << run.err;
}

TEST_F(RunOnSimulator, CtrlCHaltsAndTellsWhere) {
  const StartedNvdebug started = StartNvdebug(folder, With({"run", NVKIT_FIXTURE_RTT_DEMO}), "int");
  ASSERT_TRUE(WaitForText(started.outPath, "rtt line 3\n")) << ReadFile(started.errPath);
  kill(started.pid, SIGINT);
  bool hung = false;
  const RunResult run = FinishNvdebugWithin(started, std::chrono::seconds(30), hung);
  ASSERT_FALSE(hung);
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_TRUE(std::regex_search(run.err, std::regex("interrupted, stopped at 0x[0-9A-F]{8} <\\w+> "
                                                    "\\(.*rtt_\\w+\\.c:[0-9]+\\)\n")))
      << run.err;
}

// How a run that waits for console input is ended, and what it then says.
struct ConsoleWaitEnd {
  const char* what;
  bool interrupt;  // Ctrl-C, else the time limit
  int status;
  const char* said;
};

// The program waits in SYS_READC for input that does not come (standard input open and silent):
// the time limit and Ctrl-C still end the run, with their exit codes.
TEST_F(RunOnSimulator, AProgramWaitingForConsoleInputStillStopsOnTimeOrCtrlC) {
  const ConsoleWaitEnd cases[] = {
      {"time limit", false, 124, "no exit within 1 s, stopped at 0x"},
      {"Ctrl-C", true, 130, "interrupted, stopped at 0x"},
  };
  for (const ConsoleWaitEnd& c : cases) {
    const StartedNvdebug started = StartNvdebug(
        folder, With({"run", NVKIT_FIXTURE_CONSOLE_ECHO, "--timeout", c.interrupt ? "60" : "1"}),
        c.what, true);
    ASSERT_GE(started.input, 0);
    ASSERT_EQ(write(started.input, "ab", 2), 2);
    ASSERT_TRUE(WaitForText(started.outPath, "ab")) << c.what << ": the input is not echoed\n"
                                                    << ReadFile(started.errPath);
    if (c.interrupt) kill(started.pid, SIGINT);
    bool hung = false;
    const RunResult run = FinishNvdebugWithin(started, std::chrono::seconds(15), hung);
    ASSERT_FALSE(hung) << c.what << ": the console read held the run";
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << "\n" << run.err;
  }
}

class AttachedToRunningProgram : public ProgramOutput {
 protected:
  SimulatorProcess simulator{{"--load", NVKIT_FIXTURE_RTT_DEMO}};
};

TEST_F(AttachedToRunningProgram, RttStreamsTheLinesAndAttachingNeitherResetsNorHalts) {
  const RunResult first =
      Run({"rtt", "--elf", NVKIT_FIXTURE_RTT_DEMO, "--channel", "0", "--duration", "1.5"});
  ASSERT_EQ(first.status, 0) << first.err;
  const auto [firstFrom, firstTo] = LineNumbers(first.out);
  ASSERT_GT(firstTo, firstFrom) << first.out;
  EXPECT_EQ(first.out.find("[1]"), std::string::npos) << "only channel 0";

  // Read attached, the program goes on: the next session continues the count instead of
  // starting again at 1, and it needed no ELF file (scan of RAM).
  const RunResult read = Run({"--connect", "attach", "read", "0x20000000", "4"});
  EXPECT_EQ(read.status, 0) << read.err;
  const RunResult second = Run({"rtt", "--duration", "1.5"});
  ASSERT_EQ(second.status, 0) << second.err;
  const auto [secondFrom, secondTo] = LineNumbers(second.out);
  EXPECT_GT(secondFrom, firstTo) << second.out;
  EXPECT_GT(secondTo, secondFrom);
  // Channel 1 gets every tenth line: a slow build (ThreadSanitizer) may need a few more reads.
  std::string output = second.out;
  for (int again = 0; again < 5 && output.find("[1] log ") == std::string::npos; ++again) {
    const RunResult more = Run({"rtt", "--duration", "1.5"});
    ASSERT_EQ(more.status, 0) << more.err;
    output += more.out;
  }
  EXPECT_NE(output.find("[1] log "), std::string::npos) << "channel 1, prefixed";
}

TEST_F(AttachedToRunningProgram, RegistersAreRefusedWhileTheCoreRuns) {
  const RunResult regs = Run({"--connect", "attach", "regs"});
  EXPECT_EQ(regs.status, 1);
  EXPECT_NE(regs.err.find("regs: the core is running"), std::string::npos) << regs.err;
  const RunResult rtt = Run({"rtt", "--channel", "0", "--duration", "1"});
  EXPECT_EQ(rtt.status, 0) << rtt.err;
  EXPECT_NE(rtt.out.find("rtt line "), std::string::npos) << "still running after the refusal";
}

// The flood numbers its lines from 0 and waits while the ring is full: every line must come, once
// and in order, however often the ring wrapped; only the last may be cut off at the end.
TEST_F(ProgramOutput, FloodedRttChannelGivesEveryByteOnceAndInOrder) {
  const SimulatorProcess flood({"--load", NVKIT_FIXTURE_RTT_FLOOD});
  const RunResult run =
      Run({"rtt", "--elf", NVKIT_FIXTURE_RTT_FLOOD, "--channel", "0", "--duration", "1.5"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string broken;
  const uint32_t lines = FloodLinesInOrder(run.out, broken);
  EXPECT_EQ(broken, "") << "after line " << lines;
  EXPECT_GT(lines, 1000u) << "the 1 KiB ring wrapped a few times";
}

// A reply lost in the middle of a flood ends the stream with a failure, whether the reads and
// writes went one by one or ahead of their replies: never a clean end, never a line out of order.
TEST_F(ProgramOutput, ALostReplyDuringAFloodEndsTheStreamAsAFailure) {
  struct Case {
    const char* what;
    std::vector<std::string> simulator;
  };
  const std::vector<Case> cases = {
      {"requests sent ahead", {"--load", NVKIT_FIXTURE_RTT_FLOOD, "--fault", "input:5:drop@0x8006"}},
      {"one by one",
       {"--load", NVKIT_FIXTURE_RTT_FLOOD, "--no-memory-requests-ahead", "--fault",
        "input:5:drop@0x8006"}},
  };
  for (const Case& c : cases) {
    const SimulatorProcess flood(c.simulator);
    const RunResult run =
        Run({"rtt", "--elf", NVKIT_FIXTURE_RTT_FLOOD, "--channel", "0", "--duration", "5"});
    EXPECT_EQ(run.status, 1) << c.what << "\n" << run.err;
    EXPECT_NE(run.err.find("reading the RTT buffers in target memory failed"), std::string::npos)
        << c.what << "\n" << run.err;
    std::string broken;
    const uint32_t lines = FloodLinesInOrder(run.out, broken);
    EXPECT_EQ(broken, "") << c.what << ": after line " << lines;
    EXPECT_GT(lines, 0u) << c.what << ": the first writes went through";
  }
}

}  // namespace
}  // namespace nvkit::e2e
