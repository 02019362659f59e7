// The rolling code: where the value lands in an image, how Count advances and is shown, and the
// ledger that keeps a value from reaching two chips when a run is cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/file_text.h"
#include "platform/ini_profile.h"
#include "usbwriter/rolling/rolling_code_ledger.h"
#include "usbwriter/test_images.h"

namespace nvkit::test {
namespace {

namespace rolling = usbwriter::rolling;

TEST(RollingCode, EightBitWordsTakeTheHighDigitsAtTheHighestAddress) {
  std::vector<uint8_t> image(0x400, 0);
  rolling::RollingCodeSettings settings;
  settings.address = 0x100;
  settings.wordLength = 2;
  ASSERT_TRUE(rolling::ApplyRollingCode(image, 0, settings, "12345678"));
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x200, image.begin() + 0x204),
            (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
  settings.wordLength = 1;
  ASSERT_TRUE(rolling::ApplyRollingCode(image, 0, settings, "00001235"));
  EXPECT_EQ(image[0x200], 0x35);
  EXPECT_EQ(image[0x201], 0x12);
  settings.address = 0x1FF;
  settings.wordLength = 2;
  EXPECT_FALSE(rolling::ApplyRollingCode(image, 0, settings, "1"));
}

TEST(RollingCode, WideValueIsEightBytesLittleEndian) {
  std::vector<uint8_t> image(0x300, 0);
  rolling::RollingCodeSettings settings;
  settings.address = 0x200;
  ASSERT_TRUE(rolling::ApplyRollingCode(image, 9, settings, "0102030405060708"));
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x200, image.begin() + 0x208),
            (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
}

struct AdvanceCase {
  const char* count;
  const char* step;
  int chipType;
  int wordLength;
  const char* next;
};

TEST(RollingCode, AdvanceWritesTheDigitsOfTheChipFamily) {
  const AdvanceCase cases[] = {
      {"FFFF", "1", 0, 2, "00010000"},
      {"ffffffff", "1", 0, 2, "00000000"},
      {"", "", 12, 1, "00000000"},
      {"ffffffffffff", "1", 0, 3, "000000000000"},
      {"ffffffffffffffff", "2", 9, 2, "0000000000000001"},
  };
  for (const AdvanceCase& row : cases)
    EXPECT_EQ(rolling::AdvancedCount(row.count, row.step, row.chipType, row.wordLength), row.next)
        << row.count;
}

TEST(RollingCode, DialogAndSettingsForms) {
  EXPECT_EQ(rolling::DialogText("1234"), "0000 0000 0000 1234");
  EXPECT_EQ(rolling::StoredText("0000 0000 0000 1234", 1, false), "1234");
  EXPECT_EQ(rolling::StoredText("0000 0000 0000 1234", 2, true), "0000000000001234");
  EXPECT_EQ(rolling::GroupedText("123456"), "1234 56  ");
  EXPECT_EQ(rolling::SettingsPathFor("/a/b/fw.v1.NVF"), "/a/b/fw.v1.INI");
  EXPECT_EQ(rolling::ParseSettingsInteger("0x1A"), 26u);
  EXPECT_EQ(rolling::ParseSettingsInteger("12"), 12u);
}

class Ledger : public ::testing::Test {
 protected:
  Ledger() {
    std::ofstream(settings_) << "[Rolling Code]\nAddress=0x100\nWord_Length=2\nCount=00000010\n"
                                "Step=2\n";
  }
  ~Ledger() override { std::filesystem::remove_all(folder_); }
  std::unique_ptr<rolling::RollingCodeLedger> Open() {
    notice_.clear();
    std::string error;
    auto ledger = rolling::RollingCodeLedger::Open(settings_, 0, notice_, error);
    EXPECT_TRUE(ledger) << error;
    return ledger;
  }
  std::string Count() const {
    return platform::IniReadString(settings_, "Rolling Code", "Count", "");
  }
  bool JournalExists() const {
    return platform::ReadWholeFile(rolling::RollingCodeLedger::JournalPathFor(settings_))
        .has_value();
  }

  std::string folder_ = MakeTempFolder("usbwriter-ledger");
  std::string settings_ = folder_ + "/fw.INI";
  std::string notice_;
};

TEST_F(Ledger, AValueOutWhenTheProgramEndsIsSkippedAtTheNextStart) {
  {
    auto ledger = Open();
    const auto value = ledger->Reserve();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->value, "00000010");
    EXPECT_TRUE(JournalExists());
  }  // ended without a result: as if killed after programming the chip
  EXPECT_EQ(Count(), "00000010");
  auto next = Open();
  EXPECT_NE(notice_.find("00000010"), std::string::npos) << notice_;
  EXPECT_EQ(Count(), "00000012");
  EXPECT_FALSE(JournalExists());
  EXPECT_EQ(next->Reserve()->value, "00000012");
}

TEST_F(Ledger, FailedChipsGiveTheirValueBackOnlyWhileNoLaterOneIsOut) {
  auto ledger = Open();
  const auto first = *ledger->Reserve();
  ledger->Release(first);
  EXPECT_FALSE(JournalExists());
  const auto again = *ledger->Reserve();
  EXPECT_EQ(again.value, "00000010");
  ledger->Release(again);

  auto parallel = Open();
  const auto a = *parallel->Reserve();
  const auto b = *parallel->Reserve();
  const auto c = *parallel->Reserve();
  EXPECT_EQ(c.value, "00000014");
  ASSERT_TRUE(parallel->Commit(c));
  parallel->Release(b);
  EXPECT_TRUE(JournalExists());
  ASSERT_TRUE(parallel->Commit(a));
  EXPECT_EQ(Count(), "00000016");
  EXPECT_FALSE(JournalExists());
}

TEST_F(Ledger, UnreadableJournalRefusesTheRollingCode) {
  std::ofstream(rolling::RollingCodeLedger::JournalPathFor(settings_)) << "garbage\n";
  std::string notice, error;
  EXPECT_FALSE(rolling::RollingCodeLedger::Open(settings_, 0, notice, error));
  EXPECT_NE(error.find(".pending: skip-to: unreadable"), std::string::npos) << error;
  EXPECT_FALSE(rolling::RollingCodeLedger::Open(folder_ + "/none.INI", 0, notice, error));
}

}  // namespace
}  // namespace nvkit::test
