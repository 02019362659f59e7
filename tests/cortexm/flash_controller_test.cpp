// The flash controller as the debugger drives it through memory accesses: unlock, erase,
// program, and the errors that protect the flash.
#include <gtest/gtest.h>

#include "flash_controller_regs.h"
#include "target_test_support.h"

namespace nvkit::test {
namespace {

// Every register access in this file goes through here, so the tests only name offsets and
// NVFC_BASE is added once.
constexpr uint32_t Reg(uint32_t offset) {
  return NVFC_BASE + offset;
}

// Each test starts with a new target whose whole flash holds a canary pattern; contents_ keeps a
// copy, so a test predicts the result by editing contents_ and then compares it with Flash().
class FlashControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = MakeTarget(config_);
    ASSERT_NE(target_, nullptr);
    contents_ = CanaryPattern(config_.flashSize, 0x3C);
    // After LoadFlash at offset 0, flash and contents_ are equal, which is the starting point
    // every comparison in this file depends on.
    ASSERT_TRUE(target_->LoadFlash(0, contents_));
  }

  // The keys must go in the order KEY1 then KEY2; WrongKeyKeepsItLocked shows that the reverse
  // order leaves the lock on. CTRL reading 0 confirms that the lock bit cleared.
  void Unlock() {
    WriteWord(*target_, Reg(NVFC_KEY_OFFSET), NVFC_KEY1);
    WriteWord(*target_, Reg(NVFC_KEY_OFFSET), NVFC_KEY2);
    ASSERT_EQ(ReadWord(*target_, Reg(NVFC_CTRL_OFFSET)), 0u);
  }

  // ADDR and DATA are written before CMD because the write to CMD starts the operation with
  // whatever those registers hold. STATUS is read straight after, so the result is 0 on success or
  // the error bits. Erase commands leave data at its default of 0.
  uint32_t Command(uint32_t command, uint32_t address, uint32_t data = 0) {
    WriteWord(*target_, Reg(NVFC_ADDR_OFFSET), address);
    WriteWord(*target_, Reg(NVFC_DATA_OFFSET), data);
    WriteWord(*target_, Reg(NVFC_CMD_OFFSET), command);
    return ReadWord(*target_, Reg(NVFC_STATUS_OFFSET));
  }

  std::vector<uint8_t> Flash() { return ReadBytes(*target_, 0, config_.flashSize); }

  sim::CortexMConfig config_;
  std::unique_ptr<sim::CortexMTarget> target_;
  std::vector<uint8_t> contents_;
};

// A plain debugger write into flash is refused and leaves flash unchanged; only controller
// commands change flash.
TEST_F(FlashControllerTest, DirectWritesDoNotChangeFlash) {
  const uint8_t zeros[8] = {};
  EXPECT_FALSE(target_->WriteMemory(0x400, zeros));
  EXPECT_EQ(Flash(), contents_);
}

TEST_F(FlashControllerTest, EraseSectorErasesExactlyThatSector) {
  Unlock();
  // The address 3 * sectorSize + 0x123 lies inside sector 3. The erase covers that whole sector,
  // from 3 * sectorSize up to 4 * sectorSize - 1, and fill_n marks the same range 0xFF in the
  // copy.
  EXPECT_EQ(Command(NVFC_CMD_ERASE_SECTOR, 3 * config_.sectorSize + 0x123), 0u);
  std::fill_n(contents_.begin() + 3 * config_.sectorSize, config_.sectorSize, 0xFF);
  EXPECT_EQ(Flash(), contents_);
}

TEST_F(FlashControllerTest, EraseChipThenProgramWords) {
  Unlock();
  EXPECT_EQ(Command(NVFC_CMD_ERASE_CHIP, 0), 0u);
  std::vector<uint8_t> expected(config_.flashSize, 0xFF);
  EXPECT_EQ(Flash(), expected);

  // The word is stored little-endian, so 0x800..0x803 become 78 56 34 12.
  EXPECT_EQ(Command(NVFC_CMD_PROGRAM, 0x800, 0x12345678), 0u);
  // Programming only clears bits: a second program that keeps every 0 is allowed.
  EXPECT_EQ(Command(NVFC_CMD_PROGRAM, 0x804, 0xFFFF00FF), 0u);
  // The stored word is the AND of both programs: 0xFFFF00FF & 0x0FFF00F0 = 0x0FFF00F0, which gives
  // the bytes F0 00 FF 0F at 0x804.
  EXPECT_EQ(Command(NVFC_CMD_PROGRAM, 0x804, 0x0FFF00F0), 0u);
  const uint8_t programmed[] = {0x78, 0x56, 0x34, 0x12, 0xF0, 0x00, 0xFF, 0x0F};
  std::copy(std::begin(programmed), std::end(programmed), expected.begin() + 0x800);
  EXPECT_EQ(Flash(), expected);
}

// Describes one refused command. unlock says whether Unlock runs first, and expectedStatus is
// compared with the whole STATUS word, not masked.
struct ErrorCase {
  const char* name;
  bool unlock;
  uint32_t command;
  uint32_t address;
  uint32_t data;
  uint32_t expectedStatus;
};

// Makes gtest print only the case name instead of dumping the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class FlashControllerErrorTest : public FlashControllerTest,
                                 public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(FlashControllerErrorTest, RefusedCommandChangesNothing) {
  const ErrorCase& c = GetParam();
  if (c.unlock) {
    Unlock();
  }
  EXPECT_EQ(Command(c.command, c.address, c.data), c.expectedStatus);
  EXPECT_EQ(Flash(), contents_);
  // While an error is pending every command is refused; clearing it lets them through.
  if (c.unlock) {
    // This check runs only for unlocked cases, because a locked controller would refuse the
    // command anyway. Writing the error bits back to STATUS clears them, and only then does the
    // sector 0 erase succeed.
    EXPECT_EQ(Command(NVFC_CMD_ERASE_SECTOR, 0), c.expectedStatus);
    EXPECT_EQ(Flash(), contents_);
    WriteWord(*target_, Reg(NVFC_STATUS_OFFSET), NVFC_STATUS_ERRORS);
    EXPECT_EQ(Command(NVFC_CMD_ERASE_SECTOR, 0), 0u);
  }
}

// ERR_ADDR is expected for 0x12, which is not word aligned, for 128 * 1024 and for 0x20000000.
// Command 9 matches none of the defined commands and gets ERR_CMD.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlashControllerErrorTest,
    ::testing::Values(
        ErrorCase{"Locked", false, NVFC_CMD_ERASE_SECTOR, 0, 0, NVFC_STATUS_ERR_LOCKED},
        ErrorCase{"LockedChipErase", false, NVFC_CMD_ERASE_CHIP, 0, 0, NVFC_STATUS_ERR_LOCKED},
        ErrorCase{"ProgramNeedsErase", true, NVFC_CMD_PROGRAM, 0x10, 0xFFFFFFFF,
                  NVFC_STATUS_ERR_PROGRAM},
        ErrorCase{"ProgramUnaligned", true, NVFC_CMD_PROGRAM, 0x12, 0, NVFC_STATUS_ERR_ADDR},
        ErrorCase{"ProgramPastEnd", true, NVFC_CMD_PROGRAM, 128 * 1024, 0, NVFC_STATUS_ERR_ADDR},
        ErrorCase{"EraseOutsideFlash", true, NVFC_CMD_ERASE_SECTOR, 0x20000000, 0,
                  NVFC_STATUS_ERR_ADDR},
        ErrorCase{"UnknownCommand", true, 9, 0, 0, NVFC_STATUS_ERR_CMD}),
    CaseName<ErrorCase>);

TEST_F(FlashControllerTest, WrongKeyKeepsItLocked) {
  WriteWord(*target_, Reg(NVFC_KEY_OFFSET), NVFC_KEY2);
  WriteWord(*target_, Reg(NVFC_KEY_OFFSET), NVFC_KEY1);
  EXPECT_EQ(ReadWord(*target_, Reg(NVFC_CTRL_OFFSET)), NVFC_CTRL_LOCK);
  // Key order matters: the reversed pair raises ERR_KEY and keeps CTRL locked.
  EXPECT_EQ(ReadWord(*target_, Reg(NVFC_STATUS_OFFSET)), NVFC_STATUS_ERR_KEY);
  // Locking again after an unlock.
  WriteWord(*target_, Reg(NVFC_STATUS_OFFSET), NVFC_STATUS_ERRORS);
  Unlock();
  WriteWord(*target_, Reg(NVFC_CTRL_OFFSET), NVFC_CTRL_LOCK);
  // Writing LOCK to CTRL locks the controller again, so the chip erase is refused.
  EXPECT_EQ(Command(NVFC_CMD_ERASE_CHIP, 0), NVFC_STATUS_ERR_LOCKED);
}

TEST_F(FlashControllerTest, ResetLocksTheController) {
  Unlock();
  target_->ResetAndHalt();
  EXPECT_EQ(ReadWord(*target_, Reg(NVFC_CTRL_OFFSET)), NVFC_CTRL_LOCK);
}

// This test builds its own target with a 60 s sector erase. The first STATUS read therefore still
// sees BUSY, and a second command issued meanwhile is refused with ERR_BUSY added while BUSY stays
// set.
TEST(FlashControllerTimingTest, BusyWhileTheOperationTakesTime) {
  sim::CortexMConfig config;
  // Long enough that the reads below always fall inside the operation.
  config.flashTiming.sectorErase = std::chrono::seconds(60);
  auto target = MakeTarget(config);
  ASSERT_NE(target, nullptr);
  WriteWord(*target, Reg(NVFC_KEY_OFFSET), NVFC_KEY1);
  WriteWord(*target, Reg(NVFC_KEY_OFFSET), NVFC_KEY2);
  WriteWord(*target, Reg(NVFC_ADDR_OFFSET), 0);
  WriteWord(*target, Reg(NVFC_CMD_OFFSET), NVFC_CMD_ERASE_SECTOR);
  EXPECT_EQ(ReadWord(*target, Reg(NVFC_STATUS_OFFSET)), NVFC_STATUS_BUSY);
  WriteWord(*target, Reg(NVFC_CMD_OFFSET), NVFC_CMD_ERASE_SECTOR);
  EXPECT_EQ(ReadWord(*target, Reg(NVFC_STATUS_OFFSET)), NVFC_STATUS_BUSY | NVFC_STATUS_ERR_BUSY);
}

}  // namespace
}  // namespace nvkit::test
