// Every bus fault nvsim injects (--fault) at each phase of the nvdebug commands on the Cortex-M0:
// connect, memory read, memory write, and the flash command's erase, program and verify. For
// each cell: nvdebug exits non-zero with its error line (never a success), it ends within a
// generous bound, and the next run succeeds on a sound device.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "link/adapter_link.h"
#include "nvdebug_run.h"
#include "nvkit/fixtures_paths.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

// Far beyond every reply time-out a fault can cost: only a hang gets there.
constexpr auto kHangBound = std::chrono::seconds(60);

struct CliFault {
  const char* name;
  const char* kind;    // output: a request to the adapter; input: a reply from it
  std::string action;  // as --fault writes it
  bool lasting;        // the device stays broken: the next run needs a new one
};

const std::vector<CliFault>& Faults() {
  // Past the driver's reply time-out, and within the wait for its late arrival.
  static const std::string pastTheTimeOut =
      fmt::format("delay:{}", nvprobe::kReplyTimeoutMs + nvprobe::kLateReplyWaitMs / 2);
  static const std::vector<CliFault> faults{
      {"RequestDropped", "output", "drop", false},
      {"ReplyDelayedPastTimeOut", "input", pastTheTimeOut, false},
      {"ReplyCorrupted", "input", "corrupt", false},
      {"RequestRefused", "output", "refuse", false},
      {"DeviceStopsAnswering", "output", "stop", true},
      {"DeviceDisconnects", "output", "disconnect", false}};
  return faults;
}

// The report numbers count from the simulator's start, read off a healthy run's command log:
// connect is identify, SWD clock, connect, halt-reset, the PC and xPSR read, and the reset after
// connect with its halt-reset and PC and xPSR read (7 exchanges of one report each); then the command's own work. A reply's data has no check of its own, so the
// input faults aim at a reply whose status or result the driver tests.
struct CliPhase {
  const char* name;
  std::vector<std::string> arguments;
  uint32_t request;  // output report the phase sends
  uint32_t reply;    // input report of that phase with a status or result
  const char* error;
  const char* before;  // what the output shows of the phases before it ("" for none)
  const char* done;    // what it shows once the phase is done: never after its fault
  const char* cause = "";  // what the output names as the cause of the failure
};

const std::vector<CliPhase>& Phases() {
  static const std::vector<CliPhase> phases{
      // The connect command and its status reply.
      {"Connect", {"info"}, 3, 3, "nvdebug: connect failed", "", "Adapter hardware:"},
      // The walk of the debug units after connect: a ROM-table read. A unit left unknown
      // fails the command rather than reporting "Breakpoints: 0".
      {"Discovery",
       {"info"},
       10,
       10,
       "nvdebug: the target's debug units",
       "ID code:",
       "Breakpoints:"},
      // One combined read of 256 bytes: one request, five replies, the status byte in the last.
      {"MemoryRead",
       {"read", "0x20000000", "256"},
       8,
       12,
       "nvdebug: reading 256 bytes",
       "",
       "20000000:"},
      // One combined write of 64 bytes: two requests and one status reply.
      {"MemoryWrite",
       {"write", "0x20000100", std::string(128, 'a')},
       9,
       8,
       "nvdebug: writing 64 bytes",
       "",
       "Wrote 64 bytes"},
      // After the algorithm's load (write, read back) come Init, EraseSector and UnInit on the
      // target: the fault hits EraseSector.
      {"FlashErase",
       {"flash", NVKIT_FIXTURE_FIRMWARE_HEX},
       17,
       17,
       "nvdebug: flash failed: ",
       "",
       "Erase Done."},
      // The algorithm loaded again, Init, the page written to the buffer, ProgramPage.
      {"FlashProgram",
       {"flash", NVKIT_FIXTURE_FIRMWARE_HEX},
       37,
       29,
       "nvdebug: flash failed: ",
       "Erase Done.",
       "Programming Done."},
      // Loaded a third time, Init, then the CRC of the range on the target: the output fault
      // hits the CRC's request, the input fault Init's reply (a corrupted CRC alone is caught by
      // the read-back it leads to, which then proves the flash right).
      {"FlashVerify",
       {"flash", NVKIT_FIXTURE_FIRMWARE_HEX},
       48,
       39,
       "nvdebug: flash failed: ",
       "Programming Done.",
       "Verify OK."},
      // One single step: its request and its status reply; the session ends naming both.
      {"Step",
       {"step", "1"},
       8,
       8,
       "nvdebug: the driver closed the connection",
       "",
       "stopped at",
       "Step failed: single step (0x800C): "}};
  return phases;
}

void PrintTo(const CliPhase& phase, std::ostream* out) {
  *out << phase.name;
}

std::string RuleOf(const CliPhase& phase, const CliFault& fault) {
  const bool request = std::string(fault.kind) == "output";
  return fmt::format("{}:{}:{}", fault.kind, request ? phase.request : phase.reply, fault.action);
}

class NvdebugFaults : public ::testing::TestWithParam<std::tuple<CliPhase, CliFault>> {
 protected:
  // Flash holds the firmware from the start, so the flash command has sectors to erase.
  void StartSimulator(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--load", NVKIT_FIXTURE_FIRMWARE_HEX});
    simulator_.reset();  // its end forgets the socket: before the new one names its own
    simulator_ = std::make_unique<SimulatorProcess>(arguments);
    ASSERT_TRUE(simulator_->Running());
  }
  RunResult Run(const CliPhase& phase, const std::string& tag, bool& hung) {
    std::vector<std::string> arguments{"--project", folder_.Path() + "/project.ini"};
    arguments.insert(arguments.end(), phase.arguments.begin(), phase.arguments.end());
    return FinishNvdebugWithin(StartNvdebug(folder_, arguments, tag), kHangBound, hung);
  }

  TempFolder folder_;
  std::unique_ptr<SimulatorProcess> simulator_;
};

TEST_P(NvdebugFaults, FailWithItsErrorWithinTheBoundAndTheNextRunWorks) {
  const auto& [phase, fault] = GetParam();
  StartSimulator({"--fault", RuleOf(phase, fault)});

  bool hung = false;
  const RunResult failed = Run(phase, "-faulty", hung);
  EXPECT_FALSE(hung) << "killed after " << kHangBound.count() << " s";
  EXPECT_NE(failed.status, 0) << "a fault went unnoticed:\n" << failed.out;
  EXPECT_NE(failed.err.find(phase.error), std::string::npos) << failed.err;
  // The fault hit this phase: the ones before it were done, this one was not.
  EXPECT_NE(failed.out.find(phase.before), std::string::npos) << failed.out;
  EXPECT_EQ(failed.out.find(phase.done), std::string::npos) << failed.out;
  EXPECT_NE(failed.out.find(phase.cause), std::string::npos) << failed.out;

  // A one-off fault has passed; a device that stopped answering is replaced.
  if (fault.lasting) StartSimulator({});
  const RunResult next = Run(phase, "-next", hung);
  EXPECT_FALSE(hung);
  EXPECT_EQ(next.status, 0) << "the next run failed:\n" << next.out << next.err;
  EXPECT_NE(next.out.find(phase.done), std::string::npos) << next.out;
}

// The GDB server does not listen on a target whose debug units could not be read.
TEST(NvdebugGdbServerFaults, ADiscoveryFailureEndsTheServerBeforeItListens) {
  SimulatorProcess simulator({"--fault", "output:10:drop", "--load", NVKIT_FIXTURE_FIRMWARE_HEX});
  ASSERT_TRUE(simulator.Running());
  TempFolder folder;
  bool hung = false;
  const RunResult server = FinishNvdebugWithin(
      StartNvdebug(folder, {"--project", folder.Path() + "/project.ini", "gdbserver", "--port", "0"},
                   "-gdb"),
      kHangBound, hung);
  EXPECT_FALSE(hung);
  EXPECT_EQ(server.status, 1);
  EXPECT_NE(server.err.find("not listening: the target's debug units could not be read"),
            std::string::npos)
      << server.err;
  EXPECT_EQ(server.out.find("Listening"), std::string::npos) << server.out;
}

INSTANTIATE_TEST_SUITE_P(EveryFault, NvdebugFaults,
                         ::testing::Combine(::testing::ValuesIn(Phases()),
                                            ::testing::ValuesIn(Faults())),
                         [](const ::testing::TestParamInfo<std::tuple<CliPhase, CliFault>>& test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  std::get<1>(test.param).name;
                         });

}  // namespace
}  // namespace nvkit::e2e
