// Run control of the emulated core: firmware from flash, halts by BKPT, breakpoint unit, DWT,
// stepping, DHCSR-driven control, reset through AIRCR and faults.
#include <gtest/gtest.h>

#include "debug_registers.h"
#include "flash_controller_regs.h"
#include "nvkit/fixtures_paths.h"
#include "target_test_support.h"

namespace nvkit::test {
namespace {

using namespace sim::armv6m;

// kSnippet is where the RAM tests place code. kWatched is the address that DWT comparator 0
// watches in the watchpoint cases.
constexpr uint32_t kSnippet = 0x20001000;
constexpr uint32_t kWatched = 0x20002000;

class FirmwareTest : public ::testing::Test {
 protected:
  // Loads the firmware fixture ELF into a new target. The reset afterwards takes SP and PC from
  // the vector table that was just loaded.
  void SetUp() override {
    auto elf = ReadElfFile(NVKIT_FIXTURE_FIRMWARE_ELF);
    ASSERT_TRUE(elf.has_value());
    firmware_ = *elf;
    target_ = MakeTarget();
    ASSERT_NE(target_, nullptr);
    ASSERT_TRUE(LoadFirmware(*target_, firmware_));
    // The vector table arrived after creation: reset to take SP and PC from it.
    target_->ResetAndHalt();
  }

  // Symbol uses at(), so a name missing from the ELF throws instead of yielding 0.
  uint32_t Symbol(const std::string& name) const { return firmware_.symbols.at(name); }
  uint32_t LoopCounter() { return ReadWord(*target_, Symbol("loopCounter")); }

  ElfFile firmware_;
  std::unique_ptr<sim::CortexMTarget> target_;
};

TEST_F(FirmwareTest, RunsFromFlashAndAnswersWhileRunning) {
  target_->ResetAndRun();
  EXPECT_FALSE(target_->IsHalted());
  // Memory reads are served while the core runs; the loop keeps changing RAM.
  const uint32_t first = LoopCounter();
  // A rise of more than 1000 while the core runs shows both that the firmware executes and that
  // memory reads are served during execution.
  EXPECT_TRUE(Eventually([&] { return LoopCounter() > first + 1000; }));
  uint32_t value = 0;
  EXPECT_FALSE(target_->ReadCoreRegister(sim::kRegPC, value)) << "registers only when halted";
  EXPECT_EQ(ReadWord(*target_, kDhcsr) & dhcsr::kSHalt, 0u);

  target_->Halt();
  ASSERT_TRUE(target_->IsHalted());
  EXPECT_NE(ReadWord(*target_, kDhcsr) & dhcsr::kSHalt, 0u);
  EXPECT_NE(ReadWord(*target_, kDfsr) & dfsr::kHalted, 0u);
  const uint32_t pc = CoreRegister(*target_, sim::kRegPC);
  // Symbol values carry the Thumb bit, so it is masked off before they are compared with the PC.
  // The halted PC must lie between MarkProgress and 0x40 bytes past main.
  EXPECT_TRUE((pc >= (Symbol("MarkProgress") & ~1u) && pc < (Symbol("main") & ~1u) + 0x40))
      << std::hex << pc;
  // Halted means halted: the counter stands still.
  const uint32_t stopped = LoopCounter();
  EXPECT_EQ(LoopCounter(), stopped);
  EXPECT_GT(target_->InstructionCount(), 1000u);
}

TEST_F(FirmwareTest, ResetTakesStackAndEntryFromTheVectorTable) {
  target_->ResetAndHalt();
  EXPECT_EQ(CoreRegister(*target_, sim::kRegSP), Symbol("__stack_top"));
  EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), Symbol("Reset_Handler") & ~1u);
  // Bit 24 of xPSR is the Thumb state bit, which reset must set.
  EXPECT_NE(CoreRegister(*target_, sim::kRegXPSR) & 0x01000000u, 0u);
  // ResetAndHalt stops through reset vector catch, so DFSR reports VCATCH.
  EXPECT_NE(ReadWord(*target_, kDfsr) & dfsr::kVCatch, 0u);
}

TEST_F(FirmwareTest, BreakpointUnitHaltsBeforeTheInstruction) {
  const uint32_t function = Symbol("MarkProgress") & ~1u;
  // An FPB comparator matches a word address, and the REPLACE field picks the halfword: the upper
  // one when bit 1 of the function address is set, else the lower one.
  const uint32_t halfword = (function & 2) != 0 ? fpb::kCompMatchUpper : fpb::kCompMatchLower;
  // Comparators 0 and 3 are the first and last of the four that FPB_CTRL reports. Each round
  // resets and clears DFSR so that the halt can only come from that comparator.
  for (const uint32_t comparator : {0u, 3u}) {
    SCOPED_TRACE(comparator);
    target_->ResetAndHalt();
    WriteWord(*target_, kDfsr, dfsr::kAll);
    WriteWord(*target_, kFpbBase + fpb::kCtrl, fpb::kCtrlKey | fpb::kCtrlEnable);
    WriteWord(*target_, kFpbBase + fpb::kComp0 + 4 * comparator,
              halfword | (function & fpb::kCompAddressMask) | fpb::kCompEnable);
    ASSERT_TRUE(target_->Resume());
    ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
    EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), function);
    EXPECT_EQ(ReadWord(*target_, kDfsr), dfsr::kBkpt);
    // Halting before the instruction means MarkProgress has not run yet, so lastMarked is still 0.
    EXPECT_EQ(LoopCounter(), 256u) << "halted on the first call, before it ran";
    EXPECT_EQ(ReadWord(*target_, Symbol("lastMarked")), 0u);
    // The comparator is disabled so that the next round starts with only its own comparator
    // enabled.
    WriteWord(*target_, kFpbBase + fpb::kComp0 + 4 * comparator, 0);
  }
}

TEST_F(FirmwareTest, BreakpointUnitNeedsTheKeyToEnable) {
  WriteWord(*target_, kFpbBase + fpb::kCtrl, fpb::kCtrlEnable);
  // Without the key the ENABLE write is ignored, and CTRL shows only NUM_CODE = 4.
  EXPECT_EQ(ReadWord(*target_, kFpbBase + fpb::kCtrl), 4u << fpb::kCtrlNumCodeShift);
  WriteWord(*target_, kFpbBase + fpb::kCtrl, fpb::kCtrlKey | fpb::kCtrlEnable);
  EXPECT_EQ(ReadWord(*target_, kFpbBase + fpb::kCtrl),
            (4u << fpb::kCtrlNumCodeShift) | fpb::kCtrlEnable);
}

TEST_F(FirmwareTest, ResetThroughAircr) {
  WriteWord(*target_, kDemcr, demcr::kVcCoreReset);
  // C_DEBUGEN is set with C_HALT clear, so the core runs; VC_CORERESET makes the later reset stop
  // at the reset vector.
  WriteWord(*target_, kDhcsr, (dhcsr::kDbgKey << 16) | dhcsr::kCDebugEn);
  ASSERT_FALSE(target_->IsHalted());
  ASSERT_TRUE(Eventually([&] { return LoopCounter() > 100; }));

  // Without the key the write is ignored.
  WriteWord(*target_, kAircr, aircr::kSysResetReq);
  EXPECT_FALSE(target_->IsHalted());

  WriteWord(*target_, kAircr, (aircr::kVectKey << 16) | aircr::kSysResetReq);
  ASSERT_TRUE(target_->IsHalted()) << "vector catch on reset";
  EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), Symbol("Reset_Handler") & ~1u);
  EXPECT_EQ(CoreRegister(*target_, sim::kRegSP), Symbol("__stack_top"));
  EXPECT_NE(ReadWord(*target_, kDfsr) & dfsr::kVCatch, 0u);
  // S_RESET_ST is sticky until read, so the next read of DHCSR must see it clear; the order of
  // these two reads matters.
  EXPECT_NE(ReadWord(*target_, kDhcsr) & dhcsr::kSResetSt, 0u);
  EXPECT_EQ(ReadWord(*target_, kDhcsr) & dhcsr::kSResetSt, 0u) << "S_RESET_ST clears on read";
}

TEST_F(FirmwareTest, FirmwareResetsItselfThroughAircr) {
  // A snippet in RAM requests the reset; vector catch stops the core at the reset vector.
  WriteWord(*target_, kDemcr, demcr::kVcCoreReset);
  // STR r1,[r0] writes the key and SYSRESETREQ to AIRCR. If the reset did not happen, the core
  // would spin on the branch to self and WaitForHalt would fail.
  PlaceCodeAndSetPc(*target_, kSnippet, {thumb::kStrR1ToR0, thumb::kBranchToSelf});
  ASSERT_TRUE(target_->WriteCoreRegister(0, kAircr));
  ASSERT_TRUE(target_->WriteCoreRegister(1, (aircr::kVectKey << 16) | aircr::kSysResetReq));
  ASSERT_TRUE(target_->Resume());
  ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
  EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), Symbol("Reset_Handler") & ~1u);
}

TEST_F(FirmwareTest, ReprogrammedFlashRunsTheNewCode) {
  // Run the firmware so that its code has been translated, then replace it through the flash
  // controller with a program at the same place that puts 42 in R0 and stops on BKPT.
  target_->ResetAndRun();
  ASSERT_TRUE(Eventually([&] { return LoopCounter() > 100; }));
  target_->Halt();
  // The address is rounded down to a word boundary because PROGRAM takes aligned words.
  const uint32_t code = Symbol("main") & ~3u;
  const std::pair<uint32_t, uint32_t> program[] = {
      {0, 0x20004000}, {4, code | 1}, {code, thumb::MovsR0(42) | (uint32_t{thumb::kBkpt} << 16)}};
  WriteWord(*target_, NVFC_BASE + NVFC_KEY_OFFSET, NVFC_KEY1);
  WriteWord(*target_, NVFC_BASE + NVFC_KEY_OFFSET, NVFC_KEY2);
  // The chip erase comes first because programming can only clear bits.
  WriteWord(*target_, NVFC_BASE + NVFC_CMD_OFFSET, NVFC_CMD_ERASE_CHIP);
  for (const auto& [address, word] : program) {
    WriteWord(*target_, NVFC_BASE + NVFC_ADDR_OFFSET, address);
    WriteWord(*target_, NVFC_BASE + NVFC_DATA_OFFSET, word);
    WriteWord(*target_, NVFC_BASE + NVFC_CMD_OFFSET, NVFC_CMD_PROGRAM);
  }
  // Errors stay pending until they are cleared, so a single STATUS of 0 at the end shows that the
  // erase and all three programs succeeded.
  ASSERT_EQ(ReadWord(*target_, NVFC_BASE + NVFC_STATUS_OFFSET), 0u);
  WriteWord(*target_, kDfsr, dfsr::kAll);
  target_->ResetAndRun();
  ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
  // The halt is on the BKPT, the second halfword of the new word, which shows the new code ran
  // rather than the firmware it replaced.
  EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), code + 2);
  EXPECT_EQ(CoreRegister(*target_, sim::kRegR0), 42u);
}

// ---- snippets in RAM ----

class SnippetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A bare target with no firmware. Each test writes its own code to kSnippet, and
    // PlaceCodeAndSetPc points the PC at it.
    target_ = MakeTarget();
    ASSERT_NE(target_, nullptr);
  }
  std::unique_ptr<sim::CortexMTarget> target_;
};

TEST_F(SnippetTest, BkptHaltsOnTheBkptWithDfsrBkpt) {
  PlaceCodeAndSetPc(*target_, kSnippet, {thumb::MovsR0(42), thumb::kBkpt, thumb::MovsR0(7)});
  WriteWord(*target_, kDfsr, dfsr::kAll);
  ASSERT_TRUE(target_->Resume());
  ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
  // The PC stops on the BKPT itself, not after it, so MOVS r0,#7 never runs and R0 stays 42.
  EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), kSnippet + 2);
  EXPECT_EQ(CoreRegister(*target_, sim::kRegR0), 42u);
  EXPECT_EQ(ReadWord(*target_, kDfsr), dfsr::kBkpt);
  const uint32_t dhcsr = ReadWord(*target_, kDhcsr);
  EXPECT_EQ(dhcsr & (dhcsr::kSHalt | dhcsr::kCHalt | dhcsr::kCDebugEn | dhcsr::kSRegRdy),
            dhcsr::kSHalt | dhcsr::kCHalt | dhcsr::kCDebugEn | dhcsr::kSRegRdy);
  // DFSR bits are cleared by writing ones.
  WriteWord(*target_, kDfsr, dfsr::kBkpt);
  EXPECT_EQ(ReadWord(*target_, kDfsr), 0u);
}

TEST_F(SnippetTest, SemihostingBkptHaltsLikeAnyBkptAndTheRunGoesOnPastIt) {
  // BKPT 0xAB under a debugger: a halt with DFSR.BKPT; the debugger carries out the call, sets
  // R0 and resumes after the BKPT.
  constexpr uint16_t kBkptSemihosting = 0xBEAB;
  PlaceCodeAndSetPc(*target_, kSnippet,
                    {thumb::MovsR0(4), kBkptSemihosting, thumb::MovsR0(9), thumb::kBkpt});
  WriteWord(*target_, kDfsr, dfsr::kAll);
  ASSERT_TRUE(target_->Resume());
  ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
  EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), kSnippet + 2);
  EXPECT_EQ(CoreRegister(*target_, sim::kRegR0), 4u);
  EXPECT_EQ(ReadWord(*target_, kDfsr), dfsr::kBkpt);
  WriteWord(*target_, kDfsr, dfsr::kAll);
  ASSERT_TRUE(target_->WriteCoreRegister(sim::kRegPC, kSnippet + 4));
  ASSERT_TRUE(target_->Resume());
  ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
  EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), kSnippet + 6);
  EXPECT_EQ(CoreRegister(*target_, sim::kRegR0), 9u);
}

TEST_F(SnippetTest, BkptWrittenOverExecutedCodeTakesEffect) {
  // A debugger's software breakpoint lands on code the core has already run.
  PlaceCodeAndSetPc(*target_, kSnippet, {thumb::MovsR0(1), thumb::MovsR0(2), thumb::kBkpt});
  ASSERT_TRUE(target_->Resume());
  ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
  ASSERT_EQ(CoreRegister(*target_, sim::kRegR0), 2u);
  PlaceCodeAndSetPc(*target_, kSnippet, {thumb::MovsR0(1), thumb::kBkpt});
  ASSERT_TRUE(target_->Resume());
  ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
  EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), kSnippet + 2);
  EXPECT_EQ(CoreRegister(*target_, sim::kRegR0), 1u);
}

TEST_F(SnippetTest, HintsRunOnWithoutInterrupts) {
  // WFI, WFE, YIELD and SEV find nothing to wait for: execution goes on to the BKPT.
  const uint16_t kWfi = 0xBF30, kWfe = 0xBF20, kYield = 0xBF10, kSev = 0xBF40;
  PlaceCodeAndSetPc(*target_, kSnippet, {kWfi, kWfe, kYield, kSev, thumb::MovsR0(9), thumb::kBkpt});
  ASSERT_TRUE(target_->Resume());
  ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
  // 4 hints and 1 MOVS are 5 halfwords, so the BKPT that halts sits at kSnippet + 10.
  EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), kSnippet + 10);
  EXPECT_EQ(CoreRegister(*target_, sim::kRegR0), 9u);
}

TEST_F(SnippetTest, StepExecutesOneInstruction) {
  PlaceCodeAndSetPc(*target_, kSnippet, {thumb::MovsR0(5), thumb::MovsR0(6), thumb::kBkpt});
  const uint64_t before = target_->InstructionCount();
  // Step runs exactly one instruction: the count rises by 1 and DFSR reports HALTED.
  ASSERT_TRUE(target_->Step());
  EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), kSnippet + 2);
  EXPECT_EQ(CoreRegister(*target_, sim::kRegR0), 5u);
  EXPECT_EQ(target_->InstructionCount(), before + 1);
  EXPECT_NE(ReadWord(*target_, kDfsr) & dfsr::kHalted, 0u);
  ASSERT_TRUE(target_->Step());
  EXPECT_EQ(CoreRegister(*target_, sim::kRegR0), 6u);
}

TEST_F(SnippetTest, DhcsrWritesControlTheCore) {
  PlaceCodeAndSetPc(*target_, kSnippet, {thumb::MovsR0(1), thumb::MovsR0(2), thumb::kBranchToSelf});
  const uint32_t key = dhcsr::kDbgKey << 16;
  // Step through DHCSR: C_STEP with C_HALT clear.
  WriteWord(*target_, kDhcsr, key | dhcsr::kCDebugEn | dhcsr::kCStep);
  ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
  EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), kSnippet + 2);
  // Run until the core spins on its last instruction, then halt.
  const uint64_t before = target_->InstructionCount();
  // The same write without C_STEP lets the core run; it ends up looping on the branch to self at
  // +4, so the instruction count keeps rising while the PC stays put.
  WriteWord(*target_, kDhcsr, key | dhcsr::kCDebugEn);
  EXPECT_FALSE(target_->IsHalted());
  ASSERT_TRUE(Eventually([&] { return target_->InstructionCount() > before + 10; }));
  WriteWord(*target_, kDhcsr, dhcsr::kCDebugEn | dhcsr::kCHalt);  // no key: ignored
  EXPECT_FALSE(target_->IsHalted());
  WriteWord(*target_, kDhcsr, key | dhcsr::kCDebugEn | dhcsr::kCHalt);
  ASSERT_TRUE(target_->IsHalted());
  EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), kSnippet + 4);
  EXPECT_EQ(CoreRegister(*target_, sim::kRegR0), 2u);
}

TEST_F(SnippetTest, DcrsrMovesRegistersThroughDcrdr) {
  WriteWord(*target_, kDcrdr, 0xCAFEF00D);
  // REGWnR set with register number 5 copies DCRDR into R5, and S_REGRDY reports that the transfer
  // is complete.
  WriteWord(*target_, kDcrsr, dcrsr::kRegWnR | 5);
  EXPECT_NE(ReadWord(*target_, kDhcsr) & dhcsr::kSRegRdy, 0u);
  EXPECT_EQ(CoreRegister(*target_, 5), 0xCAFEF00Du);

  ASSERT_TRUE(target_->WriteCoreRegister(sim::kRegMSP, 0x20003FF0));
  // Without REGWnR the transfer goes the other way: the register is copied into DCRDR.
  WriteWord(*target_, kDcrsr, sim::kRegMSP);
  EXPECT_EQ(ReadWord(*target_, kDcrdr), 0x20003FF0u);
  WriteWord(*target_, kDcrsr, sim::kRegSP);
  EXPECT_EQ(ReadWord(*target_, kDcrdr), 0x20003FF0u) << "SP is MSP in thread mode";
}

// access is the single instruction under test and accessAddress goes into R0. mask is the DWT
// MASK, the number of low address bits ignored: mask 2 covers kWatched..+3 and mask 4 covers
// kWatched..+15.
struct WatchCase {
  const char* name;
  uint32_t function;
  uint16_t access;
  uint32_t accessAddress;
  uint32_t mask;
  bool dwtEnabled;
  bool halts;  // at the instruction after the access, else at the BKPT
};

void PrintTo(const WatchCase& c, std::ostream* os) {
  *os << c.name;
}

class WatchpointTest : public SnippetTest, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(WatchpointTest, DataAddressMatchHaltsAfterTheAccess) {
  const WatchCase& c = GetParam();
  // After the access come a NOP and a BKPT. A matching watchpoint halts on the NOP at +2;
  // otherwise the run reaches the BKPT at +4.
  PlaceCodeAndSetPc(*target_, kSnippet, {c.access, thumb::kNop, thumb::kBkpt});
  ASSERT_TRUE(target_->WriteCoreRegister(0, c.accessAddress));
  // R1 holds the value that is stored, or it is overwritten by the load.
  ASSERT_TRUE(target_->WriteCoreRegister(1, 0x5A5A5A5A));
  // DEMCR.DWTENA gates the whole DWT. DisabledWithoutDwtEna writes 0 here, so even a matching
  // comparator must not halt.
  WriteWord(*target_, kDemcr, c.dwtEnabled ? demcr::kDwtEna : 0);
  WriteWord(*target_, kDwtBase + dwt::kComp0, kWatched);
  WriteWord(*target_, kDwtBase + dwt::kComp0 + dwt::kMaskOffset, c.mask);
  WriteWord(*target_, kDwtBase + dwt::kComp0 + dwt::kFunctionOffset, c.function);
  WriteWord(*target_, kDfsr, dfsr::kAll);
  ASSERT_TRUE(target_->Resume());
  ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
  // FUNCTION is read once here, before the checks, because MATCHED clears on that read.
  const uint32_t function = ReadWord(*target_, kDwtBase + dwt::kComp0 + dwt::kFunctionOffset);
  if (c.halts) {
    EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), kSnippet + 2);
    EXPECT_EQ(ReadWord(*target_, kDfsr), dfsr::kDwtTrap);
    EXPECT_EQ(function, c.function | dwt::kFunctionMatched);
    EXPECT_EQ(ReadWord(*target_, kDwtBase + dwt::kComp0 + dwt::kFunctionOffset), c.function)
        << "MATCHED clears on read";
  } else {
    EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), kSnippet + 4);
    EXPECT_EQ(ReadWord(*target_, kDfsr), dfsr::kBkpt);
    EXPECT_EQ(function, c.function);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchpointTest,
    ::testing::Values(WatchCase{"WriteWatchOnStore", dwt::kFunctionWrite, thumb::kStrR1ToR0,
                                kWatched, 2, true, true},
                      WatchCase{"ReadWatchOnLoad", dwt::kFunctionRead, thumb::kLdrR1FromR0,
                                kWatched, 2, true, true},
                      WatchCase{"ReadWriteWatchOnStore", dwt::kFunctionReadWrite, thumb::kStrR1ToR0,
                                kWatched, 2, true, true},
                      WatchCase{"ReadWatchIgnoresStore", dwt::kFunctionRead, thumb::kStrR1ToR0,
                                kWatched, 2, true, false},
                      WatchCase{"MaskCoversRange", dwt::kFunctionWrite, thumb::kStrR1ToR0,
                                kWatched + 12, 4, true, true},
                      WatchCase{"OutsideMaskedRange", dwt::kFunctionWrite, thumb::kStrR1ToR0,
                                kWatched + 16, 4, true, false},
                      WatchCase{"DisabledWithoutDwtEna", dwt::kFunctionWrite, thumb::kStrR1ToR0,
                                kWatched, 2, false, false}),
    CaseName<WatchCase>);

TEST_F(SnippetTest, DwtInstructionAddressMatchHaltsBeforeTheInstruction) {
  PlaceCodeAndSetPc(*target_, kSnippet, {thumb::MovsR0(1), thumb::MovsR0(2), thumb::kBkpt});
  WriteWord(*target_, kDemcr, demcr::kDwtEna);
  // Comparator 1 is used to show that comparators other than 0 work; it sits one stride past
  // comparator 0.
  const uint32_t comparator1 = kDwtBase + dwt::kComp0 + dwt::kComparatorStride;
  WriteWord(*target_, comparator1, kSnippet + 2);
  WriteWord(*target_, comparator1 + dwt::kFunctionOffset, dwt::kFunctionPc);
  WriteWord(*target_, kDfsr, dfsr::kAll);
  ASSERT_TRUE(target_->Resume());
  ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
  // A PC match halts before the instruction at +2 runs, so R0 still holds 1.
  EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), kSnippet + 2);
  EXPECT_EQ(CoreRegister(*target_, sim::kRegR0), 1u);
  EXPECT_EQ(ReadWord(*target_, kDfsr), dfsr::kDwtTrap);
  EXPECT_NE(ReadWord(*target_, comparator1 + dwt::kFunctionOffset) & dwt::kFunctionMatched, 0u);
}

TEST_F(SnippetTest, CycleCounterCountsInstructionsWhenEnabled) {
  PlaceCodeAndSetPc(*target_, kSnippet,
                    {thumb::kNop, thumb::kNop, thumb::kNop, thumb::kNop, thumb::kBkpt});
  WriteWord(*target_, kDemcr, demcr::kDwtEna);
  // CYCCNT is preset to 100 so that the check below measures only this run.
  WriteWord(*target_, kDwtBase + dwt::kCyccnt, 100);
  WriteWord(*target_, kDwtBase + dwt::kCtrl, dwt::kCtrlCycCntEna);
  // The NUMCOMP field reports the 2 comparators that these tests use.
  EXPECT_EQ(ReadWord(*target_, kDwtBase + dwt::kCtrl) >> dwt::kCtrlNumCompShift, 2u);
  ASSERT_TRUE(target_->Resume());
  ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
  // Four NOPs retire; the BKPT that halts counts as started.
  EXPECT_GE(ReadWord(*target_, kDwtBase + dwt::kCyccnt), 104u);
  EXPECT_LE(ReadWord(*target_, kDwtBase + dwt::kCyccnt), 105u);
}

// instruction is placed after a NOP, at kSnippet + 2. r0 is the address that the load or store
// uses.
struct FaultCase {
  const char* name;
  uint16_t instruction;
  uint32_t r0;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultTest : public SnippetTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, FaultLocksUpUnlessHardFaultIsCaught) {
  const FaultCase& c = GetParam();
  // The same target runs twice, so each round places the code again and resets R0, DEMCR and DFSR
  // before resuming.
  for (const bool catchHardFault : {false, true}) {
    SCOPED_TRACE(catchHardFault);
    PlaceCodeAndSetPc(*target_, kSnippet, {thumb::kNop, c.instruction, thumb::kBkpt});
    ASSERT_TRUE(target_->WriteCoreRegister(0, c.r0));
    // Without VC_HARDERR the fault has nowhere to stop and the core locks up: it is not halted,
    // S_LOCKUP is set and LastFault has text. Halt then stops it. With VC_HARDERR it halts with
    // DFSR VCATCH.
    WriteWord(*target_, kDemcr, catchHardFault ? demcr::kVcHardErr : 0);
    WriteWord(*target_, kDfsr, dfsr::kAll);
    ASSERT_TRUE(target_->Resume());
    if (catchHardFault) {
      ASSERT_TRUE(target_->WaitForHalt(kWaitLimit));
      EXPECT_EQ(ReadWord(*target_, kDfsr), dfsr::kVCatch);
    } else {
      ASSERT_TRUE(Eventually([&] { return target_->IsLockedUp(); }));
      EXPECT_FALSE(target_->IsHalted());
      EXPECT_NE(ReadWord(*target_, kDhcsr) & dhcsr::kSLockup, 0u);
      EXPECT_FALSE(target_->LastFault().empty());
      target_->Halt();
      ASSERT_TRUE(target_->IsHalted());
    }
    EXPECT_EQ(CoreRegister(*target_, sim::kRegPC), kSnippet + 2) << "at the faulting instruction";
  }
}

// The cases are a load from unmapped 0x30000000 and a store to flash at 0x100, which is refused as
// in the flash tests. There is also UDF, and 0xDF00, the encoding of SVC #0, which the test
// expects to fault like the others.
INSTANTIATE_TEST_SUITE_P(Cases, FaultTest,
                         ::testing::Values(FaultCase{"UnmappedRead", thumb::kLdrR1FromR0,
                                                     0x30000000},
                                           FaultCase{"StoreToFlash", thumb::kStrR1ToR0, 0x00000100},
                                           FaultCase{"UndefinedInstruction", thumb::kUdf, 0},
                                           FaultCase{"SupervisorCall", 0xDF00, 0}),
                         CaseName<FaultCase>);

TEST_F(SnippetTest, RoutineReturnsToItsBreakpoint) {
  // Routine: r0 = r1 << 1 ... kept simple: adds r0, r1, r2; bx lr. Return address holds BKPT.
  const uint16_t addsR0R1R2 = 0x1888;
  // 0x1888 and 0x4770 are the encodings of the adds and bx lr named in the comment above.
  const uint16_t bxLr = 0x4770;
  PlaceCodeAndSetPc(*target_, kSnippet, {addsR0R1R2, bxLr, thumb::kBkpt});
  sim::RoutineCall call;
  call.r1 = 40;
  call.r2 = 2;
  call.sp = 0x20004000;
  // LR points at the BKPT with the Thumb bit set, so bx lr lands on it and RunRoutine reports
  // kReturned with pc = kSnippet + 4 and r0 = 40 + 2 = 42.
  call.lr = (kSnippet + 4) | 1;
  call.pc = kSnippet | 1;
  const auto result = target_->RunRoutine(call, kWaitLimit);
  EXPECT_EQ(result.outcome, sim::RoutineOutcome::kReturned);
  EXPECT_EQ(result.r0, 42u);
  EXPECT_EQ(result.pc, kSnippet + 4);

  // A routine that never returns is stopped at the time-out.
  call.pc = (kSnippet + 8) | 1;
  PlaceCodeAndSetPc(*target_, kSnippet + 8, {thumb::kBranchToSelf});
  // The same call with the PC moved to a branch to self at +8 never returns. After 50 ms the
  // routine is reported as timed out, and the core is left halted at +8.
  const auto stuck = target_->RunRoutine(call, std::chrono::milliseconds(50));
  EXPECT_EQ(stuck.outcome, sim::RoutineOutcome::kTimedOut);
  EXPECT_TRUE(target_->IsHalted());
  EXPECT_EQ(stuck.pc, kSnippet + 8);
}

TEST(TargetLifetimeTest, DestroyedWhileRunning) {
  // The destructor must get past a core thread that is busy running chunks.
  for (int round = 0; round < 10; ++round) {
    auto target = MakeTarget();
    ASSERT_NE(target, nullptr);
    PlaceCodeAndSetPc(*target, kSnippet, {thumb::kNop, thumb::kBranchToSelf});
    ASSERT_TRUE(target->Resume());
    // Waiting for more than 20000 instructions makes sure the core thread is really running before
    // reset() destroys the target; the 10 rounds repeat that race.
    ASSERT_TRUE(Eventually([&] { return target->InstructionCount() > 20000; }));
    target.reset();
  }
}

TEST_F(SnippetTest, RoutineRefusedWhileRunning) {
  PlaceCodeAndSetPc(*target_, kSnippet, {thumb::kBranchToSelf});
  ASSERT_TRUE(target_->Resume());
  EXPECT_FALSE(target_->Resume());
  EXPECT_FALSE(target_->Step());
  // A default RoutineCall is enough here, because the routine is refused as kNotHalted before any
  // of its fields would be used.
  EXPECT_EQ(target_->RunRoutine({}, kWaitLimit).outcome, sim::RoutineOutcome::kNotHalted);
  EXPECT_FALSE(target_->WriteCoreRegister(0, 1));
}

}  // namespace
}  // namespace nvkit::test
