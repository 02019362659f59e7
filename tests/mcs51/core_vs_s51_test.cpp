// Our 8051 core against the independent s51 simulator: the same programs, the same number of
// instructions, the same PC, data/idata, SFRs and xdata.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bitset>

#include "nvkit/fixtures_paths.h"
#include "sim/mcs51/instruction_set.h"
#include "tests/mcs51/random_program.h"
#include "tests/mcs51/s51_session.h"

namespace nvkit::test {
namespace {

// The instruction our core executes as its `count`-th, as hex bytes.
std::string InstructionAt(const S51Run& run, uint32_t count) {
  std::string error;
  const auto core = PrepareCore(run, error);
  for (uint32_t i = 1; i < count; ++i) core->Step();
  std::string text = fmt::format("0x{:04X}:", core->pc);
  const uint8_t length = sim::mcs51::OpcodeLength(core->code[core->pc]);
  for (uint8_t i = 0; i < length; ++i)
    text += fmt::format(" {:02X}", core->code[static_cast<uint16_t>(core->pc + i)]);
  return text;
}

// Steps both simulators one instruction at a time over (from, to] and names the first
// instruction after which they differ.
std::string FirstDifferingInstruction(S51Run run, uint32_t from, uint32_t to) {
  run.checkpoints.clear();
  run.xdataLines.clear();
  for (uint32_t at = from + 1; at <= to; ++at) run.checkpoints.push_back(at);
  std::string error;
  const auto theirs = RunS51(run, error);
  const std::vector<MachineState> ours = RunOurCore(run, error);
  if (!theirs || ours.size() != theirs->size()) return error;
  for (size_t i = 0; i < ours.size(); ++i) {
    const std::string differences = DescribeDifferences(ours[i], (*theirs)[i]);
    if (!differences.empty())
      return fmt::format("instruction {} at {} leaves (ours != s51):\n{}", run.checkpoints[i],
                         InstructionAt(run, run.checkpoints[i]), differences);
  }
  return "no single instruction differs";
}

// Compares both simulators on `run`; on a difference names the first instruction that differs.
void ExpectSameStates(S51Run run, std::string_view what) {
  std::string error;
  run.xdataLines = XdataLinesWritten(run, error);
  const auto theirs = RunS51(run, error);
  ASSERT_TRUE(theirs.has_value()) << error;
  const std::vector<MachineState> ours = RunOurCore(run, error);
  ASSERT_EQ(ours.size(), theirs->size()) << error;
  for (size_t i = 0; i < ours.size(); ++i) {
    const std::string differences = DescribeDifferences(ours[i], (*theirs)[i]);
    if (differences.empty()) continue;
    const uint32_t from = i == 0 ? 0 : run.checkpoints[i - 1];
    FAIL() << what << ": after " << run.checkpoints[i] << " instructions (ours != s51):\n"
           << differences << FirstDifferingInstruction(run, from, run.checkpoints[i]);
  }
}

// Opcodes our core executes on `run`, up to its last checkpoint.
std::bitset<256> ExecutedOpcodes(const S51Run& run) {
  std::string error;
  const auto core = PrepareCore(run, error);
  std::bitset<256> seen;
  for (uint32_t i = 0; i < run.checkpoints.back(); ++i) {
    seen.set(core->code[core->pc]);
    core->Step();
  }
  return seen;
}

// 20 programs x 8,000 instructions = 160,000 instructions; the state is compared every 1,000
// (each s51 state dump costs time), and a difference is then narrowed to one instruction.
constexpr unsigned kPrograms = 20;
constexpr unsigned kInstructionsPerProgram = 8000;
constexpr unsigned kCheckpointEvery = 1000;
constexpr unsigned kProgramLength = 300;

// Program `seed` starts with every defined opcode whose value is `seed` modulo kPrograms, so the
// programs together run all of them. AJMP/ACALL (column 1) jump away, so each program takes at
// most one of them, last: the one of row `seed` modulo kPrograms.
std::vector<uint8_t> LeadingOpcodes(uint32_t seed) {
  static_assert(kPrograms >= 16);
  std::vector<uint8_t> opcodes;
  for (unsigned opcode = seed % kPrograms; opcode < 256; opcode += kPrograms)
    if (opcode != sim::mcs51::kUndefinedOpcode && (opcode & 0x0F) != 1)
      opcodes.push_back(static_cast<uint8_t>(opcode));
  if (seed % kPrograms < 16) opcodes.push_back(static_cast<uint8_t>((seed % kPrograms) << 4 | 1));
  return opcodes;
}

S51Run RandomRun(uint32_t seed) {
  const RandomProgram program = MakeRandomProgram(seed, kProgramLength, LeadingOpcodes(seed));
  S51Run run;
  run.code = program.code;
  run.idata = program.idata;
  for (unsigned at = kCheckpointEvery; at <= kInstructionsPerProgram; at += kCheckpointEvery)
    run.checkpoints.push_back(at);
  return run;
}

TEST(CoreVsS51, RandomInstructionStreamsAgree) {
  std::bitset<256> executed;
  for (uint32_t seed = 1; seed <= kPrograms; ++seed) {
    const S51Run run = RandomRun(seed);
    ASSERT_LE(run.code.size(), 0x800u) << "AJMP/ACALL targets must stay in the first 2 KiB";
    ExpectSameStates(run, fmt::format("random program, seed {}", seed));
    if (HasFatalFailure()) return;
    executed |= ExecutedOpcodes(run);
  }
  for (unsigned opcode = 0; opcode < 256; ++opcode) {
    if (opcode == sim::mcs51::kUndefinedOpcode) continue;
    EXPECT_TRUE(executed.test(opcode)) << fmt::format("opcode 0x{:02X} never executed", opcode);
  }
}

struct FixtureCase {
  const char* name;
  const char* hexFile;
  uint32_t instructions;
  bool writesXdata;
};

// The SDCC-built programs, run long enough to pass their start-up code and loop many times.
TEST(CoreVsS51, SdccProgramsAgree) {
  const FixtureCase fixtures[] = {
      {"counter", NVKIT_FIXTURE_MCS51_COUNTER, 20000, false},
      {"xdata_fill", NVKIT_FIXTURE_MCS51_XDATA_FILL, 30000, true},
      {"addressing", NVKIT_FIXTURE_MCS51_ADDRESSING, 20000, true},
  };
  for (const FixtureCase& fixture : fixtures) {
    S51Run run;
    run.hexFile = fixture.hexFile;
    for (uint32_t at = 2500; at <= fixture.instructions; at += 2500) run.checkpoints.push_back(at);
    std::string error;
    EXPECT_EQ(!XdataLinesWritten(run, error).empty(), fixture.writesXdata) << fixture.name;
    ExpectSameStates(run, fixture.name);
  }
}

}  // namespace
}  // namespace nvkit::test
