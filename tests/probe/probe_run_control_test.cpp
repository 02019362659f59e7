// Go, stop, status, single step, resets, RunCommand, and the halts a debugger relies on:
// BKPT, breakpoint comparator, DWT watchpoint, and a reset requested through AIRCR.
#include <gtest/gtest.h>

#include <array>

#include "connected_probe.h"
#include "sim/probe/wire.h"
#include "thumb_snippets.h"

namespace nvkit::sim::testing {
namespace {

// Code sits 0x100 bytes into RAM and the stack top 0x1000 bytes in. The routines here push
// nothing, so the stack never reaches the code.
constexpr uint32_t kCode = kRamBase + 0x100;
constexpr uint32_t kStackTop = kRamBase + 0x1000;
// Writing to AIRCR resets the core only if the upper halfword carries the architectural key
// 0x05FA. See the write of 0x05FA0004, where bit 2 is SYSRESETREQ.
constexpr uint32_t kAircr = 0xE000ED0C;
constexpr uint32_t kDemcr = 0xE000EDFC;
// DEMCR bit 0 is VC_CORERESET: the core halts at the reset entry instead of running from it.
constexpr uint32_t kDemcrVcCoreReset = 1u << 0;
constexpr uint32_t kDwtComp0 = 0xE0001020;
constexpr uint32_t kDwtMask0 = 0xE0001024;
constexpr uint32_t kDwtFunction0 = 0xE0001028;
// The DWT FUNCTION value 0x6 selects a data watchpoint on writes. Bit 24 of the same register is
// MATCHED, which is set once the comparator has fired.
constexpr uint32_t kDwtFunctionWrite = 0x6;
constexpr uint32_t kDwtMatched = 1u << 24;
// The reset code lies at flash offset 0x100, clear of the eight-byte vector table that
// PlaceInFlash puts at offset 0.
constexpr uint32_t kFlashCode = 0x100;

class ProbeRunControl : public ConnectedProbe {
 protected:
  // The write goes through the probe's combined block mode, so it also exercises the memory-write
  // path. An ASSERT failure here ends only this helper, not the calling test.
  void PlaceInRam(uint32_t address, const std::vector<uint8_t>& code) {
    ASSERT_TRUE(Client().WriteMemory(BlockMode::kCombined, address, code));
  }
  // Flash with a vector table whose reset entry is `code` at kFlashCode.
  void PlaceInFlash(const std::vector<uint8_t>& code) {
    // LoadFlash is a back door on the target, not a probe command. The table gives the initial SP
    // and the reset entry with its Thumb bit.
    ASSERT_TRUE(Target().LoadFlash(0, thumb::VectorTable(kStackTop, kFlashCode)));
    ASSERT_TRUE(Target().LoadFlash(kFlashCode, code));
  }
  // The status byte reads 0 while the core is halted and 1 while it runs.
  std::optional<uint8_t> Status() { return Client().StatusByte(code::kStatusQuery); }
};

TEST_F(ProbeRunControl, GoRunsStopHaltsAndTheStatusQueryTells) {
  constexpr uint32_t kCounter = kRamBase + 0x800;
  // The loop stores R0 to [R1], increments R0 and branches back to the store. The counter word
  // therefore always lags R0 by one.
  PlaceInRam(kCode, thumb::Bytes({thumb::kStrR0AtR1, thumb::kAddsR0Imm1, thumb::kBranchBack4}));
  SetPc(kCode);
  // R0 starts at 1 and R1 holds the counter's address.
  const uint32_t r0r1[] = {1, kCounter};
  ASSERT_TRUE(Client().WriteRegisters(0, r0r1));
  ASSERT_TRUE(Client().WriteWord(kCounter, 0));
  EXPECT_EQ(Status(), 0);
  ASSERT_TRUE(Client().Exchange(code::kGo));
  EXPECT_EQ(Status(), 1);
  // The six fields ask for one register starting at R0. The probe refuses this with status 0
  // because the core is running.
  EXPECT_EQ(Client().StatusByte(code::kWriteRegValue, std::array<uint8_t, 6>{0, 1}), 0)
      << "registers cannot be written while the core runs";
  // Memory is readable while the core runs: watch the loop count up.
  uint32_t seen = 0;
  // Polling stops after 2000 reads or once the counter reaches 100, whichever comes first.
  for (int poll = 0; poll < 2000 && seen < 100; ++poll)
    seen = Client().ReadWord(kCounter).value_or(0);
  EXPECT_GE(seen, 100u) << "the loop ran";
  ASSERT_TRUE(Client().Exchange(code::kStop));
  EXPECT_EQ(Status(), 0);
  // Every stored value is followed by an increment, so after the stop R0 is at least the last
  // value seen.
  EXPECT_GE(Register(0), seen);
}

TEST_F(ProbeRunControl, SingleStepExecutesOneInstruction) {
  // ADDS at kCode, then a branch at kCode+2 back to kCode. Two steps make one full turn: the PC
  // goes to kCode+2 with R0 at 6, then back to kCode.
  PlaceInRam(kCode, thumb::Bytes({thumb::kAddsR0Imm1, thumb::kBranchBack2}));
  SetPc(kCode);
  const uint32_t five[] = {5};
  ASSERT_TRUE(Client().WriteRegisters(0, five));
  ASSERT_TRUE(Client().Exchange(code::kSingleStep));
  EXPECT_EQ(Register(15), kCode + 2);
  EXPECT_EQ(Register(0), 6u);
  ASSERT_TRUE(Client().Exchange(code::kSingleStep));
  EXPECT_EQ(Register(15), kCode);
  EXPECT_EQ(Status(), 0);
}

TEST_F(ProbeRunControl, HaltResetStopsAtTheResetVectorAndRunningResetRuns) {
  PlaceInFlash(thumb::Bytes({thumb::kNop, thumb::kBranchToSelf}));
  // A halt reset loads SP and PC from the vector table. The PC reads kFlashCode without the Thumb
  // bit that the table entry carries.
  ASSERT_TRUE(Client().Exchange(code::kHaltReset));
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(Register(15), kFlashCode);
  EXPECT_EQ(Register(13), kStackTop);
  ASSERT_TRUE(Client().Exchange(code::kRunningReset));
  EXPECT_EQ(Status(), 1);
  ASSERT_TRUE(Client().Exchange(code::kStop));
  const uint32_t pc = Register(15);
  // After a running reset the core is either still at the NOP or spinning on the branch-to-self
  // two bytes later.
  EXPECT_TRUE(pc == kFlashCode || pc == kFlashCode + 2) << std::hex << pc;
}

TEST_F(ProbeRunControl, BkptHaltsWithTheBreakpointBitInDfsr) {
  PlaceInRam(kCode, thumb::Bytes({thumb::kNop, thumb::kBkpt, thumb::kBranchToSelf}));
  SetPc(kCode);
  // Clearing every DFSR cause bit first means that the bits read later come from this halt alone.
  ASSERT_TRUE(Client().WriteWord(kDfsr, 0x1F));  // write-one-to-clear
  ASSERT_TRUE(Client().Exchange(code::kGo));
  ASSERT_TRUE(Client().WaitHalted());
  EXPECT_EQ(Register(15), kCode + 2);
  auto dfsr = Client().ReadWord(kDfsr);
  ASSERT_TRUE(dfsr);
  // Only the three masked cause bits are compared: BKPT must be set, DWT trap and vector catch
  // clear.
  EXPECT_EQ(*dfsr & (kDfsrBkpt | kDfsrDwtTrap | kDfsrVCatch), kDfsrBkpt);
}

TEST_F(ProbeRunControl, ComparatorSetByTheProbeHaltsTheCoreInFlash) {
  PlaceInFlash(thumb::Bytes({thumb::kNop, thumb::kNop, thumb::kNop, thumb::kBranchToSelf}));
  ASSERT_TRUE(Client().Exchange(code::kHaltReset));
  // Comparator 2, lower halfword of the word at kFlashCode + 4, enabled.
  const uint32_t image = (1u << 30) | ((kFlashCode + 4) & 0x1FFFFFFC) | 1u;
  // Byte 0 is the probe's comparator number; bytes 1 to 4 carry the image, least significant byte
  // first.
  std::array<uint8_t, 5> fields{2};
  for (int i = 0; i < 4; ++i) fields[1 + i] = static_cast<uint8_t>(image >> (8 * i));
  ASSERT_TRUE(Client().Exchange(code::kBreakpointComparator, fields));
  // The probe's comparator 2 lands in FP_COMP1, the word after FP_COMP0 at 0xE0002008, so the
  // probe numbers its comparators from 1.
  ASSERT_EQ(Client().ReadWord(0xE000200C), image) << "FP_COMP1";
  ASSERT_TRUE(Client().Exchange(code::kGo));
  ASSERT_TRUE(Client().WaitHalted());
  // The core halts before the third NOP runs, with the PC on the comparator's address.
  EXPECT_EQ(Register(15), kFlashCode + 4);
  EXPECT_EQ(Client().ReadWord(kDfsr).value_or(0) & kDfsrBkpt, kDfsrBkpt);
  // Comparator numbers 0, 5 and 255 are each refused with status 0.
  for (uint8_t missing : {0, 5, 255}) {
    fields[0] = missing;
    EXPECT_EQ(Client().StatusByte(code::kBreakpointComparator, fields), 0) << int{missing};
  }
}

TEST_F(ProbeRunControl, DwtWriteWatchpointHaltsTheCore) {
  constexpr uint32_t kWatched = kRamBase + 0x800;
  // The same store loop as the Go test, run from flash after a halt reset.
  PlaceInFlash(thumb::Bytes({thumb::kStrR0AtR1, thumb::kAddsR0Imm1, thumb::kBranchBack4}));
  ASSERT_TRUE(Client().Exchange(code::kHaltReset));
  const uint32_t r0r1[] = {0, kWatched};
  ASSERT_TRUE(Client().WriteRegisters(0, r0r1));
  // Comparator 0 watches kWatched exactly: mask 0 ignores no address bits, and the function
  // selects writes.
  ASSERT_TRUE(Client().WriteWord(kDwtComp0, kWatched));
  ASSERT_TRUE(Client().WriteWord(kDwtMask0, 0));
  ASSERT_TRUE(Client().WriteWord(kDwtFunction0, kDwtFunctionWrite));
  ASSERT_TRUE(Client().Exchange(code::kGo));
  ASSERT_TRUE(Client().WaitHalted());
  EXPECT_EQ(Client().ReadWord(kDfsr).value_or(0) & kDfsrDwtTrap, kDfsrDwtTrap);
  EXPECT_EQ(Client().ReadWord(kDwtFunction0).value_or(0) & kDwtMatched, kDwtMatched);
  // R0 was 0, so only the first store writes 0 there; any later store would have written 1 or
  // more.
  EXPECT_EQ(Client().ReadWord(kWatched), 0u) << "the first store was watched";
}

TEST_F(ProbeRunControl, ResetRequestedThroughAircrRestartsFromTheVectorTable) {
  PlaceInFlash(thumb::Bytes({thumb::kNop, thumb::kBranchToSelf}));
  // The core is sent off into a RAM loop, so the reset below has to bring it back to flash.
  PlaceInRam(kCode, thumb::Bytes({thumb::kAddsR0Imm1, thumb::kBranchBack2}));
  SetPc(kCode);
  ASSERT_TRUE(Client().Exchange(code::kGo));
  // DEMCR is read, modified and written back so that only VC_CORERESET is added and its other bits
  // stay as they were.
  ASSERT_TRUE(
      Client().WriteWord(kDemcr, Client().ReadWord(kDemcr).value_or(0) | kDemcrVcCoreReset));
  ASSERT_TRUE(Client().WriteWord(kAircr, 0x05FA0004));
  // The vector catch halts the core at the reset entry with SP and PC reloaded from the flash
  // vector table.
  ASSERT_TRUE(Client().WaitHalted()) << "reset vector catch";
  EXPECT_EQ(Register(15), kFlashCode);
  EXPECT_EQ(Register(13), kStackTop);
  EXPECT_EQ(Client().ReadWord(kDfsr).value_or(0) & kDfsrVCatch, kDfsrVCatch);
}

TEST_F(ProbeRunControl, RunCommandRunsARoutineToTheBreakpointAtLrAndRepliesR0) {
  constexpr uint32_t kReturn = kCode + 0x20;
  // The routine returns R0+R1, so 40 and 2 give 42.
  PlaceInRam(kCode, thumb::Bytes({thumb::kAddsR0R0R1, thumb::kBxLr}));
  // LR on a BKPT already there, and LR on plain code where the probe plants one.
  for (uint16_t atReturn : {thumb::kBkpt, thumb::kNop}) {
    PlaceInRam(kReturn, thumb::Bytes({atReturn, thumb::kNop}));
    CallRegisters call;
    call.r0 = 40;
    call.r1 = 2;
    call.sp = kStackTop;
    // LR and PC carry the Thumb bit. After the halt the PC reads kReturn without it.
    call.lr = kReturn | 1;
    call.pc = kCode | 1;
    EXPECT_EQ(Client().RunCommand(call), 42u) << std::hex << atReturn;
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(Register(15), kReturn);
    auto restored = Client().ReadWord(kReturn);
    // The instruction at kReturn is the low halfword of the little-endian word. It must match what
    // was placed there in both cases: the planted BKPT has been taken out again.
    EXPECT_EQ(restored.value_or(0) & 0xFFFF, atReturn) << "LR's code is as it was";
  }
}

TEST_F(ProbeRunControl, RunCommandThatDoesNotReturnGetsNoReplyAndLeavesTheCoreHalted) {
  ProbeSetup setup;
  // A 150 ms routine limit is well under the client's 1000 ms reply time-out, so the probe gives
  // up before the host does.
  setup.probe.runCommandLimit = std::chrono::milliseconds(150);
  Start(setup);
  Client().SetReplyTimeout(1000);
  // Only the first halfword is an endless loop. The BKPT at kCode+2 is where LR points, and the
  // loop never reaches it.
  PlaceInRam(kCode, thumb::Bytes({thumb::kBranchToSelf, thumb::kBkpt, thumb::kBkpt}));
  // The BKPT at kCode+0x12 halts the core before BX LR can return to LR.
  PlaceInRam(kCode + 0x10, thumb::Bytes({thumb::kNop, thumb::kBkpt, thumb::kBxLr}));
  const struct {
    const char* what;
    uint32_t pc;
  } routines[] = {{"endless loop", kCode}, {"BKPT before the return", kCode + 0x10}};
  for (const auto& routine : routines) {
    CallRegisters call;
    call.sp = kStackTop;
    call.lr = (kCode + 2) | 1;
    call.pc = routine.pc | 1;
    EXPECT_FALSE(Client().RunCommand(call)) << routine.what;
    EXPECT_EQ(Status(), 0) << routine.what;
    // After a routine without a reply, the probe must still take and answer new commands.
    EXPECT_TRUE(Client().Exchange(code::kHaltReset)) << "the probe answers again";
  }
}

// A routine that waits for a word in RAM (address in R0) to become non-zero and returns it, run
// with a host time-out; a combined write of that word comes while it runs. Firmware that takes
// block writes beside a routine carries it out, the routine ends, and the replies keep the order
// of the requests; other firmware ends the routine (the host gave up on it) and only the write
// is answered. The identify reply says which firmware it is.
TEST_F(ProbeRunControl, CombinedWriteWhileARoutineRunsIsTakenBesideItWhenTheFirmwareSaysSo) {
  constexpr uint32_t kFlag = kRamBase + 0x800;
  constexpr uint32_t kReturn = kCode + 0x20;
  constexpr uint32_t kFlagValue = 0x5A5A;
  // The routine loads [R0], loops while the word is zero, then moves it into R0 and returns.
  constexpr uint16_t kLdrR1AtR0 = 0x6801;  // LDR R1, [R0]
  constexpr uint16_t kCmpR1Imm0 = 0x2900;  // CMP R1, #0
  constexpr uint16_t kBeqBack2 = 0xD0FC;   // BEQ two instructions back
  constexpr uint16_t kMovsR0R1 = 0x0008;   // MOVS R0, R1
  for (const bool beside : {true, false}) {
    SCOPED_TRACE(beside ? "beside" : "not beside");
    ProbeSetup setup;
    setup.probe.writesBesideRoutine = beside;
    Start(setup);
    ASSERT_TRUE(Client().Send(code::kIdentify));
    const auto identity = Client().Receive(64);
    ASSERT_TRUE(identity.has_value());
    // Bit 0 of identify-reply byte 21 reports whether block writes are taken beside a routine.
    EXPECT_EQ((*identity)[21] & 1, beside ? 1 : 0);

    ASSERT_TRUE(Client().WriteWord(kFlag, 0));
    PlaceInRam(kCode, thumb::Bytes({kLdrR1AtR0, kCmpR1Imm0, kBeqBack2, kMovsR0R1, thumb::kBxLr}));
    PlaceInRam(kReturn, thumb::Bytes({thumb::kBkpt, thumb::kNop}));
    // The ten little-endian words are: R0 = kFlag, four zero words, then SP, LR, PC, an xPSR with
    // only the Thumb bit set, and the host time-out.
    std::array<uint8_t, 40> call{};
    const uint32_t values[] = {kFlag, 0, 0, 0, 0, kStackTop, kReturn | 1, kCode | 1, 0x01000000,
                               1000};  // the host's time-out in ms
    for (size_t i = 0; i < std::size(values); ++i) probe::PutU32(call, i * 4, values[i]);
    ASSERT_TRUE(Client().Send(code::kRunCommand, call));
    // The memory-write report is built by hand and sent without waiting, so it reaches the probe
    // while the routine is still polling the flag. Its layout is the code at bytes 0 to 1, the
    // mode at byte 2, the address at bytes 3 to 6, the word count at byte 7 and the data from byte
    // 8.
    Payload write{};
    probe::PutU16(write, 0, code::kMemoryWrite);
    write[2] = 3;  // combined
    probe::PutU32(write, 3, kFlag);
    write[7] = 1;  // one word
    probe::PutU32(write, 8, kFlagValue);
    ASSERT_TRUE(Client().SendRaw(write));

    if (beside) {
      // When the write is taken beside the routine, the routine's reply comes first, keeping the
      // order of the requests.
      const auto routine = Client().Receive(64);
      ASSERT_TRUE(routine.has_value());
      EXPECT_EQ(probe::GetU32(*routine, 0), kFlagValue) << "R0: the word the write put there";
      EXPECT_EQ(probe::GetU32(*routine, 4), 0u) << "the routine ended";
    }
    const auto status = Client().Receive(64);
    ASSERT_TRUE(status.has_value());
    // Status 1 means the write succeeded.
    EXPECT_EQ((*status)[0], 1);
    // No further reply is allowed. In the not-beside case this shows the ended routine was never
    // answered.
    EXPECT_TRUE(Client().NoStrayReply());
    // In both cases the write itself landed.
    EXPECT_EQ(Client().ReadWord(kFlag), kFlagValue);
    EXPECT_EQ(Status(), 0);
  }
}

}  // namespace
}  // namespace nvkit::sim::testing
