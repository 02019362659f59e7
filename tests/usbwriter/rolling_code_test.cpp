// The rolling code: where the value lands in an image, how Count advances and is shown, the
// settings a run refuses, and the ledger that keeps a value from reaching two chips.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/file_text.h"
#include "platform/ini_profile.h"
#include "usbwriter/ledger/report_format.h"
#include "usbwriter/rolling/rolling_code_ledger.h"
#include "usbwriter/rolling/settings_check.h"
#include "usbwriter/test_images.h"

namespace nvkit::test {
namespace {

namespace rolling = usbwriter::rolling;

// Address counts 16-bit words, so 0x100 puts the first byte at 0x200. With two words, "12345678"
// lands as 78 56 34 12, lowest byte first.
TEST(RollingCode, EightBitWordsTakeTheHighDigitsAtTheHighestAddress) {
  std::vector<uint8_t> image(0x400, 0);
  rolling::RollingCodeSettings settings;
  settings.address = 0x100;
  settings.wordLength = 2;
  ASSERT_TRUE(rolling::ApplyRollingCode(image, 0, settings, "12345678"));
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x200, image.begin() + 0x204),
            (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
  settings.wordLength = 1;
  // With one word only the low 16 bits go in: "00001235" gives 35 at 0x200 and 12 at 0x201.
  ASSERT_TRUE(rolling::ApplyRollingCode(image, 0, settings, "00001235"));
  EXPECT_EQ(image[0x200], 0x35);
  EXPECT_EQ(image[0x201], 0x12);
  // 0x1FF with two words would need bytes 0x3FE to 0x401, past the end of the 0x400-byte image, so
  // the call is refused.
  settings.address = 0x1FF;
  settings.wordLength = 2;
  EXPECT_FALSE(rolling::ApplyRollingCode(image, 0, settings, "1"));
}

// For chip type 9 the address 0x200 is the byte offset itself, not doubled. Eight bytes go in
// whatever wordLength is left at its default, so "0102030405060708" becomes 08 down to 01.
TEST(RollingCode, WideValueIsEightBytesLittleEndian) {
  std::vector<uint8_t> image(0x300, 0);
  rolling::RollingCodeSettings settings;
  settings.address = 0x200;
  ASSERT_TRUE(rolling::ApplyRollingCode(image, 9, settings, "0102030405060708"));
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x200, image.begin() + 0x208),
            (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
}

// One row: Count and Step as hex text, the chip type and word length, and the digits expected
// next.
struct AdvanceCase {
  const char* count;
  const char* step;
  int chipType;
  int wordLength;
  const char* next;
};

// The width follows type and word length. For type 0, FFFF+1 with two words gives 00010000,
// ffffffff+1 wraps to 00000000, and three words give twelve digits. For type 9 with two words,
// ffffffffffffffff+2 wraps to sixteen digits ending in 1.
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

// DialogText pads to sixteen digits in groups of four. StoredText with one word and false keeps
// the last four digits, and with true all sixteen. SettingsPathFor swaps only the last extension.
// ParseSettingsInteger reads 0x text as hex and plain digits as decimal, so "0x1A" is 26.
TEST(RollingCode, DialogAndSettingsForms) {
  EXPECT_EQ(rolling::DialogText("1234"), "0000 0000 0000 1234");
  EXPECT_EQ(rolling::StoredText("0000 0000 0000 1234", 1, false), "1234");
  EXPECT_EQ(rolling::StoredText("0000 0000 0000 1234", 2, true), "0000000000001234");
  EXPECT_EQ(rolling::GroupedText("123456"), "1234 56  ");
  EXPECT_EQ(rolling::SettingsPathFor("/a/b/fw.v1.NVF"), "/a/b/fw.v1.INI");
  EXPECT_EQ(rolling::ParseSettingsInteger("0x1A"), 26u);
  EXPECT_EQ(rolling::ParseSettingsInteger("12"), 12u);
}

// A settings file as the dialog or an editor left it, for an 8-bit (0) or 32-bit (9) chip type.
struct SettingsCase {
  int chipType;
  // Kept as text so a refusal can quote it exactly as written. The test also parses it into the
  // integer that the check uses.
  const char* wordLength;
  const char* count;
  const char* step;
  const char* refusal;  // nullptr: accepted
};

// What the rows require: Count and Step must be bare hex, and a 0x prefix is refused. Step 0 is
// refused. Count plus Step must fit the width: 16 bits for one word, 32 for two, 64 for four words
// or chip type 9. Word_Length must be 1 to 4. A 17-digit Count on type 9 fails as a number, not as
// a wrap.
TEST(RollingCodeSettings, SlipsThatWouldRepeatOrLoseValuesAreRefusedNamingTheKey) {
  const SettingsCase cases[] = {
      {0, "2", "00000010", "1", nullptr},
      {0, "1", "", "1", nullptr},
      {9, "2", "00000000000000ff", "10", nullptr},
      {0, "4", "fffffffffffffffe", "1", nullptr},
      {0, "2", "XYZ", "1", "Count: \"XYZ\" is not a hexadecimal number"},
      {0, "2", "0x10", "1", "Count: \"0x10\" is not a hexadecimal number"},
      {0, "2", "10", "1G", "Step: \"1G\" is not a hexadecimal number"},
      {0, "2", "10", "", "Step: \"\" is not a hexadecimal number"},
      {0, "2", "10", "0", "Step: 0 would give every chip the same value"},
      {0, "1", "FFFF", "1", "Count: FFFF with Step 1 wraps past the 16 bits"},
      {0, "2", "100000000", "1", "Count: 100000000 with Step 1 wraps past the 32 bits"},
      {9, "2", "ffffffffffffffff", "1", "wraps past the 64 bits"},
      {9, "2", "10000000000000000", "1", "Count: \"10000000000000000\" is not a hexadecimal"},
      {0, "-1", "10", "1", "Word_Length: \"-1\" is not a number of words from 1 to 4"},
      {0, "-2147483648", "10", "1", "Word_Length: \"-2147483648\" is not"},
      {9, "4294967295", "10", "1", "Word_Length: \"4294967295\" is not"},
      {0, "0", "10", "1", "Word_Length: \"0\" is not"},
      {9, "0", "10", "1", "Word_Length: \"0\" is not"},
      {0, "5", "10", "1", "Word_Length: \"5\" is not"},
      {0, "", "10", "1", "Word_Length: \"\" is not"},
  };
  for (const SettingsCase& row : cases) {
    rolling::RollingCodeSettings settings;
    settings.wordLengthText = row.wordLength;
    // The refusal quotes wordLengthText, so each bad row is named as written, whatever integer
    // this cast produces.
    settings.wordLength = static_cast<int>(rolling::ParseSettingsInteger(row.wordLength));
    settings.count = row.count;
    settings.step = row.step;
    const auto problem = rolling::SettingsProblem("fw.INI", settings, row.chipType);
    if (row.refusal == nullptr) {
      EXPECT_FALSE(problem) << row.count << ": " << *problem;
      continue;
    }
    ASSERT_TRUE(problem) << row.wordLength << " " << row.count << " " << row.step;
    // rfind at position 0 checks that the text starts with the settings file name.
    EXPECT_EQ(problem->rfind("fw.INI: ", 0), 0u) << *problem;
    EXPECT_NE(problem->find(row.refusal), std::string::npos) << *problem;
  }
}

// Each test gets a fresh temp folder holding fw.INI with Address 0x100, Word_Length 2, Count 10
// and Step 2. The destructor deletes the folder, ledger database included.
class Ledger : public ::testing::Test {
 protected:
  Ledger() { WriteSettings("00000010", "2"); }
  ~Ledger() override { std::filesystem::remove_all(folder_); }
  void WriteSettings(const std::string& count, const std::string& step) {
    std::ofstream(settings_) << "[Rolling Code]\nAddress=0x100\nWord_Length=2\nCount=" << count
                             << "\nStep=" << step << "\n";
  }
  // Opens for chip type 0 and clears notice_ first, so a test sees only this opening's notice.
  std::unique_ptr<rolling::RollingCodeLedger> Open() {
    notice_.clear();
    std::string error;
    auto ledger = rolling::RollingCodeLedger::Open(settings_, 0, notice_, error);
    EXPECT_TRUE(ledger) << error;
    return ledger;
  }
  // A failed reservation records a test failure and returns an empty Reservation, so the test can
  // continue.
  rolling::Reservation Reserve(rolling::RollingCodeLedger& ledger, const std::string& serial) {
    std::string error;
    auto reservation = ledger.Reserve({"isp-0", serial}, error);
    EXPECT_TRUE(reservation) << error;
    return reservation.value_or(rolling::Reservation{});
  }
  std::string Count() const {
    return platform::IniReadString(settings_, "Rolling Code", "Count", "");
  }
  // The default ledger sits beside the settings as fw.INI.ledger.sqlite. Each call opens a new
  // store that reads what the ledger has committed.
  std::unique_ptr<usbwriter::ledger::LedgerStore> Store() const {
    return usbwriter::ledger::LedgerStore::Open("sqlite:" + settings_ + ".ledger.sqlite");
  }

  std::string folder_ = MakeTempFolder("usbwriter-ledger");
  std::string settings_ = folder_ + "/fw.INI";
  std::string notice_;
};

// Reserving writes the next Count (10+2 = 12) to the file at once, before any result. So after the
// ledger is dropped without Finish, the next open starts at 12, and both values stay pending,
// stored as sixteen digits.
TEST_F(Ledger, AValueOutWhenTheProgramEndsIsNeverHandedOutAgain) {
  {
    auto ledger = Open();
    EXPECT_EQ(Reserve(*ledger, "ISP000001").value, "00000010");
    EXPECT_EQ(Count(), "00000012");
  }  // ended without a result: as if killed after programming the chip
  auto next = Open();
  EXPECT_EQ(Reserve(*next, "ISP000002").value, "00000012");
  const auto pending = Store()->Values("fw.INI", true);
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].value, "0000000000000010");
  EXPECT_EQ(pending[0].device.serial, "ISP000001");
}

// Finish with false marks the value failed, and it is not handed out again. Finish with true marks
// it confirmed and stores an empty failing step. Neither value stays pending.
TEST_F(Ledger, AFailedChipSpendsItsValueAndEveryRunIsLogged) {
  auto ledger = Open();
  const auto failed = Reserve(*ledger, "ISP000001");
  std::string error;
  ASSERT_TRUE(ledger->Finish(failed, false, "Data Verify Failed!!", error)) << error;
  const auto next = Reserve(*ledger, "ISP000002");
  EXPECT_EQ(next.value, "00000012");
  ASSERT_TRUE(ledger->Finish(next, true, "ignored on success", error)) << error;

  auto store = Store();
  const auto values = store->Values(std::nullopt, false);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].state, "failed");
  EXPECT_EQ(values[1].state, "confirmed");
  EXPECT_TRUE(store->Values("fw.INI", true).empty());
  const auto log = store->Report({});
  ASSERT_EQ(log.size(), 2u);
  EXPECT_FALSE(log[0].success);
  EXPECT_EQ(log[0].failingStep, "Data Verify Failed!!");
  EXPECT_EQ(log[1].rollingValue, "0000000000000012");
  EXPECT_EQ(log[1].device.serial, "ISP000002");
  EXPECT_EQ(log[1].failingStep, "");
  // Void gives a different outcome for a confirmed value (0x12), a failed one (0x10) and one never
  // handed out (0x14).
  EXPECT_EQ(store->Void("fw.INI", 0x12, "scrapped"), usbwriter::ledger::VoidOutcome::kConfirmed);
  EXPECT_EQ(store->Void("fw.INI", 0x10, "scrapped"), usbwriter::ledger::VoidOutcome::kVoided);
  EXPECT_EQ(store->Void("fw.INI", 0x14, ""), usbwriter::ledger::VoidOutcome::kUnknown);
}

// An operator who moves Count on skips values; one who moves it back does not get used ones.
TEST_F(Ledger, CountInTheFileMovesTheLedgerOnlyForward) {
  // After 10 is reserved, the next value is 12. Raising Count to 100 jumps there; lowering it back
  // to 10 is ignored, and the next value is 102.
  Reserve(*Open(), "ISP000001");
  WriteSettings("00000100", "2");
  EXPECT_EQ(Reserve(*Open(), "ISP000001").value, "00000100");
  WriteSettings("00000010", "2");
  EXPECT_EQ(Reserve(*Open(), "ISP000001").value, "00000102");
}

// One word is 16 bits: from fffd with Step 1 only three values fit. The fourth reservation fails
// with the used-up error instead of wrapping to 0000.
TEST_F(Ledger, TheLastValueTheChipHoldsIsHandedOutOnceAndThenNoMore) {
  std::ofstream(settings_) << "[Rolling Code]\nAddress=0x100\nWord_Length=1\nCount=fffd\n"
                              "Step=1\n";
  auto ledger = Open();
  EXPECT_EQ(Reserve(*ledger, "a").value, "0000fffd");
  EXPECT_EQ(Reserve(*ledger, "b").value, "0000fffe");
  EXPECT_EQ(Reserve(*ledger, "c").value, "0000ffff");
  std::string error;
  EXPECT_FALSE(ledger->Reserve({"isp-0", "d"}, error));
  EXPECT_NE(error.find("rolling code used up: "), std::string::npos) << error;
}

// Open takes over a journal holding skip-to=00000016. The notice names the skipped range, the
// journal is deleted, and 10, 12 and 14 are recorded as pending, so the first value handed out is
// 16. A second open finds no journal and gives no notice.
TEST_F(Ledger, AnOldJournalIsTakenOverOnceAndItsValuesStayOutOfUse) {
  std::ofstream(rolling::RollingCodeLedger::JournalPathFor(settings_))
      << "; rolling-code values out on chips whose result is not saved yet\nskip-to=00000016\n";
  auto ledger = Open();
  EXPECT_NE(notice_.find("values from 00000010 up to 00000016"), std::string::npos) << notice_;
  EXPECT_FALSE(platform::ReadWholeFile(rolling::RollingCodeLedger::JournalPathFor(settings_)));
  EXPECT_EQ(Reserve(*ledger, "ISP000001").value, "00000016");
  EXPECT_EQ(Store()->Values("fw.INI", true).size(), 4u);  // 10, 12, 14 and the new one
  EXPECT_TRUE(Open());
  EXPECT_TRUE(notice_.empty()) << notice_;
}

// A journal that cannot be parsed, a missing settings file and a bad Count each make Open fail.
// The journal error names the .pending file.
TEST_F(Ledger, UnreadableJournalOrSettingsRefuseTheRollingCode) {
  std::ofstream(rolling::RollingCodeLedger::JournalPathFor(settings_)) << "garbage\n";
  std::string notice, error;
  EXPECT_FALSE(rolling::RollingCodeLedger::Open(settings_, 0, notice, error));
  EXPECT_NE(error.find(".pending: skip-to: unreadable"), std::string::npos) << error;
  EXPECT_FALSE(rolling::RollingCodeLedger::Open(folder_ + "/none.INI", 0, notice, error));
  WriteSettings("XYZ", "1");
  EXPECT_FALSE(rolling::RollingCodeLedger::Open(settings_, 0, notice, error));
  EXPECT_NE(error.find("fw.INI: Count: \"XYZ\""), std::string::npos) << error;
}

// Store() in its own scope creates the database at the current schema and closes it before the
// version row is raised to 99.
TEST_F(Ledger, ALedgerOfANewerSchemaIsRefusedNotMisread) {
  {
    auto store = Store();
  }
  auto connection = usbwriter::ledger::OpenSqlite(settings_ + ".ledger.sqlite");
  connection->Run("UPDATE ledger_schema SET version = 99");
  std::string notice, error;
  EXPECT_FALSE(rolling::RollingCodeLedger::Open(settings_, 0, notice, error));
  EXPECT_NE(error.find("ledger unavailable: "), std::string::npos) << error;
  EXPECT_NE(error.find("schema version 99, newer than this tool knows (1)"), std::string::npos)
      << error;
}

// A Ledger key puts the database at the named sqlite path in the settings folder, and the default
// file is never created. A value of any other form is refused with the key named.
TEST_F(Ledger, ALedgerKeyNamesAFileBesideTheSettings) {
  std::ofstream(settings_, std::ios::app) << "Ledger=sqlite:line.sqlite\n";
  Reserve(*Open(), "ISP000001");
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/line.sqlite"));
  EXPECT_FALSE(std::filesystem::exists(settings_ + ".ledger.sqlite"));
  // WriteSettings rewrites the whole file, which drops the earlier Ledger line before the new one
  // is appended.
  WriteSettings("10", "1");
  std::ofstream(settings_, std::ios::app) << "Ledger=mysql://x\n";
  std::string notice, error;
  EXPECT_FALSE(rolling::RollingCodeLedger::Open(settings_, 0, notice, error));
  EXPECT_NE(error.find("fw.INI: Ledger: ledger \"mysql://x\": give sqlite:PATH or "
                       "postgresql://..."),
            std::string::npos)
      << error;
}

// CSV quotes fields that hold a comma or quote, doubling inner quotes. It leaves empty fields
// bare, writes success as ok and ends rows with CRLF. JSON keeps codeSecurity as a number and
// turns an empty failing step into null.
TEST(ReportFormat, CsvQuotesAndJsonKeepsTypes) {
  usbwriter::ledger::RunRecord row;
  row.at = "2026-12-17T10:00:00.000Z";
  row.station = "line, 1";
  row.chip = "NVM31x";
  row.device = {"isp-0", "ISP000001"};
  row.imageName = "fw \"a\".bin";
  row.codeSecurity = 2;
  row.rollingValue = "0000000000000010";
  row.failingStep = "";
  row.durationMs = 1234;
  row.success = true;
  namespace ledger = usbwriter::ledger;
  const std::string csv = ledger::FormatReport({row}, ledger::ReportFormat::kCsv);
  EXPECT_NE(csv.find("2026-12-17T10:00:00.000Z,\"line, 1\",NVM31x,isp-0,ISP000001,"
                     "\"fw \"\"a\"\".bin\",,2,0000000000000010,ok,,1234\r\n"),
            std::string::npos)
      << csv;
  const std::string json = ledger::FormatReport({row}, ledger::ReportFormat::kJson);
  EXPECT_NE(json.find("\"cs\": 2"), std::string::npos) << json;
  EXPECT_NE(json.find("\"failing_step\": null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"image\": \"fw \\\"a\\\".bin\""), std::string::npos) << json;
  // The table form begins with its header row.
  const std::string table = ledger::FormatReport({row}, ledger::ReportFormat::kTable);
  EXPECT_EQ(table.rfind("time  ", 0), 0u) << table;
}

}  // namespace
}  // namespace nvkit::test
