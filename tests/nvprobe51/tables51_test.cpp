// The driver's pure rules: chip-table keys and lines, the register table's sections and items,
// the options text and the memory spaces by address.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "chip/chip_tables.h"
#include "frame/driver51.h"
#include "regwin/register_table.h"
#include "target/memory_spaces.h"

namespace nvkit::nvprobe51 {
namespace {

// A file in a fresh temporary folder, removed afterwards.
class TextFile {
 public:
  // Each object gets its own folder named from the process ID and a counter, so parallel test
  // processes and several files in one test never share a path; the destructor removes the whole
  // folder.
  TextFile(const std::string& name, const std::string& text)
      : folder_(std::filesystem::temp_directory_path() /
                ("nvkit-51-table-" + std::to_string(::getpid()) + "-" + std::to_string(++count_))) {
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / name) << text;
    path_ = (folder_ / name).string();
  }
  ~TextFile() { std::filesystem::remove_all(folder_); }
  const std::string& Path() const { return path_; }
  // LookupChip takes this folder, while ReadRegisterTable takes the file's full path.
  std::string Folder() const { return folder_.string(); }

 private:
  static inline int count_ = 0;
  std::filesystem::path folder_;
  std::string path_;
};

// A chip ID's base clears its low hex digit, and the sixteen keys run from the base up in
// lower-case hex, so 0x5123 tries 0x5120 through 0x512f.
TEST(ChipTables51, AChipIdTriesTheSixteenKeysOfItsBaseInOrder) {
  for (uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(StandardKey(0x5123, i), fmt::format("0x{:x}", 0x5120 + i));
  }
  EXPECT_EQ(StandardKey(0x0123, 0), "0x 120");  // padded with blanks to four digits
}

// 0x5125 is present but empty and is skipped, 0x5127 wins, and 0x512a is never reached; the
// version comes from the General section, and a standard lookup leaves the customer line empty.
TEST(ChipTables51, TheFirstNonEmptyKeyOfTheBaseWins) {
  const TextFile table("NVPROBE_C51.INI",
                       "[General]\nVersion=T1\n[IDCODE]\n0x5125=\n0x5127=LATER, 2000\n"
                       "0x512a=LAST, 3000\n");
  ChipTableData data;
  ASSERT_TRUE(LookupChip(table.Folder(), ChipMode::kStandard, 0x5123, "", data));
  EXPECT_EQ(data.deviceName, "LATER");
  EXPECT_EQ(data.flashSize, "2000");
  EXPECT_EQ(data.tableVersion, "T1");
  EXPECT_TRUE(data.customerLine.empty());
}

struct LineCase {
  const char* line;
  bool found;
  const char* device;
  const char* flash;
  const char* payload;  // "kept" payload starts as "OLD"
};

class ChipLines51 : public ::testing::TestWithParam<LineCase> {};

// Each line goes under key 0x5120 and is split at commas with blanks trimmed; a line without a
// third field leaves the earlier payload as it was.
TEST_P(ChipLines51, SplitIntoDeviceFlashSizeAndPayload) {
  const LineCase& c = GetParam();
  const TextFile table("NVPROBE_C51.INI", std::string("[IDCODE]\n0x5120=") + c.line + "\n");
  ChipTableData data;
  data.connectPayload = "OLD";
  EXPECT_EQ(LookupChip(table.Folder(), ChipMode::kStandard, 0x5120, "", data), c.found);
  if (!c.found) return;
  EXPECT_EQ(data.deviceName, c.device);
  EXPECT_EQ(data.flashSize, c.flash);
  EXPECT_EQ(data.connectPayload, c.payload);
}

// " B ,2000, 0a0B " gives B, 2000 and 0a0B; a single field leaves the flash size empty; a blank or
// empty device name counts as not found.
INSTANTIATE_TEST_SUITE_P(Lines, ChipLines51,
                         ::testing::Values(LineCase{"A, 1000", true, "A", "1000", "OLD"},
                                           LineCase{" B ,2000, 0a0B ", true, "B", "2000", "0a0B"},
                                           LineCase{"C", true, "C", "", "OLD"},
                                           LineCase{" , , ", false, "", "", ""},
                                           LineCase{"", false, "", "", ""}));

struct ModeCase {
  const char* path;
  const char* customerCode;
  bool fits;
};

class Modes51 : public ::testing::TestWithParam<ModeCase> {};

// The driver's path decides the mode: a folder named NVE5C04 in exactly that case makes a customer
// driver, and each mode accepts only its own kind of customer code.
TEST_P(Modes51, CustomerDriversTakeCustomerPartsOnly) {
  const ModeCase& c = GetParam();
  EXPECT_EQ(CustomerCodeFitsMode(ModeOfDriverPath(c.path), c.customerCode), c.fits);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Modes51,
    ::testing::Values(
        ModeCase{"/opt/k/NVPROBE51.so", kStandardCustomerCode, true},
        ModeCase{"/opt/k/NVE5C04/NVPROBE51.so", kStandardCustomerCode, false},
        ModeCase{"/opt/k/NVE5C04/NVPROBE51.so", "0102030405060708090a0b0c0d0e0f10", true},
        ModeCase{"/opt/k/nve5c04/NVPROBE51.so", "0102030405060708090a0b0c0d0e0f10", false},
        ModeCase{"/opt/k/NVPROBE51.so", "0102030405060708090a0b0c0d0e0f10", false}));

// Customer parts are keyed by ID followed by the code in the CUSTOMID section of the custom table;
// the whole line is kept unsplit, and an unknown code finds nothing.
TEST(ChipTables51, CustomerPartsByTheirCode) {
  const TextFile table("NVPROBE_C51_CUSTOM.INI",
                       "[CUSTOMID]\nID0102030405060708090a0b0c0d0e0f10=CUST1, 4000, 01\n");
  ChipTableData data;
  ASSERT_TRUE(
      LookupChip(table.Folder(), ChipMode::kCustomer, 0, "0102030405060708090a0b0c0d0e0f10", data));
  EXPECT_EQ(data.customerLine, "CUST1, 4000, 01");
  EXPECT_TRUE(data.standardLine.empty());
  EXPECT_FALSE(
      LookupChip(table.Folder(), ChipMode::kCustomer, 0, "ffffffffffffffffffffffffffffffff", data));
}

// Register table layouts.
constexpr const char* kDefaultLayout =
    "[Default_GROUP]\nGroup=Core\n[Default_ITEMS]\nItemNum=2\nItem0=0, E0, R0, 0, 1, 0\n"
    "Item1=0, F0, PC, 1, 1, 0\n";

struct LayoutCase {
  const char* name;
  const char* chipSections;
  uint32_t chipId;
  const char* customerLine;
  std::vector<std::string> groups;
  std::vector<std::string> items;
  std::vector<std::string> specials;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.name;
}

class Layouts51 : public ::testing::TestWithParam<LayoutCase> {};

// The chip's sections are written before the default ones; groups, items and special registers are
// collected by name to show which sections were used.
TEST_P(Layouts51, ReadFromTheRightSections) {
  const LayoutCase& c = GetParam();
  const TextFile file("RegisterTable.ini", std::string(c.chipSections) + kDefaultLayout);
  const RegisterLayout layout = ReadRegisterTable(file.Path(), c.chipId, c.customerLine);
  std::vector<std::string> groups;
  for (const AgRegisterGroup& group : layout.groups) groups.emplace_back(+group.name);
  std::vector<std::string> items;
  for (const AgRegisterItem& item : layout.items) items.emplace_back(item.name);
  std::vector<std::string> specials;
  for (const CSpecialReg& reg : layout.specialRegisters) specials.push_back(reg.Name());
  EXPECT_EQ(groups, c.groups);
  EXPECT_EQ(items, c.items);
  EXPECT_EQ(specials, c.specials);
}

// Sections are named by chip ID, or by a customer line's first field when one is given; a customer
// line without a second field yields nothing, while chip ID 0 and a missing group list fall back
// to Default. A short item line swaps the chip's groups and items for the defaults but keeps the
// special registers already read. Group names are cut to 19 characters, item names to 15.
INSTANTIATE_TEST_SUITE_P(
    Tables, Layouts51,
    ::testing::Values(
        LayoutCase{"ByChipId",
                   "[0x5120_GROUP]\nGroup=Sfr\n[0x5120_ITEMS]\nItemNum=1\nItem0=0, 81, SP, 0, 1, "
                   "81\n",
                   0x5120,
                   "",
                   {"Sfr"},
                   {"SP"},
                   {"SP"}},
        LayoutCase{"ByDeviceName",
                   "[CUST_GROUP]\nGroup=A,B\n[CUST_ITEMS]\nItemNum=1\nItem0=1, 90, P1, 0, 1, 90\n",
                   0x5120,
                   "CUST, 4000",
                   {"A", "B"},
                   {"P1"},
                   {"P1"}},
        LayoutCase{"CustomerLineTooShort", "", 0x5120, "CUST", {}, {}, {}},
        LayoutCase{
            "ChipIdZero", "[0x0_GROUP]\nGroup=X\n", 0, "", {"Core"}, {"R0", "PC"}, {"R0", "PC"}},
        LayoutCase{"NoGroupListTakesTheDefault",
                   "[0x5120_ITEMS]\nItemNum=1\nItem0=0,1,X,0,0,1\n",
                   0x5120,
                   "",
                   {"Core"},
                   {"R0", "PC"},
                   {"R0", "PC"}},
        LayoutCase{"NoItems",
                   "[0x5120_GROUP]\nGroup=Empty\n[0x5120_ITEMS]\nItemNum=0\n",
                   0x5120,
                   "",
                   {"Empty"},
                   {},
                   {}},
        LayoutCase{"ShortLineEndsTheChipsItems",
                   "[0x5120_GROUP]\nGroup=Sfr\n[0x5120_ITEMS]\nItemNum=3\nItem0=0, 81, SP, 0, 1, "
                   "81\nItem1=0, 90, P1\nItem2=0, A0, P2, 0, 1, A0\n",
                   0x5120,
                   "",
                   {"Core"},
                   {"R0", "PC"},
                   {"SP", "R0", "PC"}},
        LayoutCase{"LongNamesAreCut",
                   "[0x5120_GROUP]\nGroup=ABCDEFGHIJKLMNOPQRSTUVWXYZ\n[0x5120_ITEMS]\nItemNum=1\n"
                   "Item0=0, 90, ABCDEFGHIJKLMNOPQRS, 0, 1, 90\n",
                   0x5120,
                   "",
                   {"ABCDEFGHIJKLMNOPQRS"},
                   {"ABCDEFGHIJKLMNO"},
                   {"ABCDEFGHIJKLMNO"}}),
    [](const ::testing::TestParamInfo<LayoutCase>& test) { return test.param.name; });

// The fields are, in order, kind, group index, register number in hex, the two flags, and the SFR
// address that makes the item a special register; G1_Expend sets the display flag of G1 alone.
TEST(Layouts51, AnItemLineFillsTheRecord) {
  const TextFile file("RegisterTable.ini",
                      "[0x5120_GROUP]\nGroup=G0,G1\nG1_Expend=1\n[0x5120_ITEMS]\nItemNum=1\n"
                      "Item0=1, 81, SP, 2, 3, 81\n");
  const RegisterLayout layout = ReadRegisterTable(file.Path(), 0x5120, "");
  ASSERT_EQ(layout.items.size(), 1u);
  const AgRegisterItem& item = layout.items[0];
  EXPECT_EQ(item.kind, 1);
  EXPECT_EQ(uint16_t{item.group}, 1);
  EXPECT_EQ(uint16_t{item.number}, 0x81);
  EXPECT_EQ(item.isProgramCounter, 2);
  EXPECT_EQ(item.isEditable, 3);
  EXPECT_EQ(layout.groups[0].displayFlag, 0);
  EXPECT_EQ(layout.groups[1].displayFlag, 1);
  ASSERT_NE(layout.Special(0x81), nullptr);
  EXPECT_EQ(layout.Special(0x81)->SfrAddress(), 0x81);
  EXPECT_EQ(layout.Special(0x90), nullptr);
}

struct SettingsCase {
  const char* text;
  int serialPort;
  int baudRate;
  uint32_t options;
};

class Settings51Text : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(Settings51Text, ParsedFieldByField) {
  const SettingsCase& c = GetParam();
  const Settings51 settings = ParseSettings(c.text);
  EXPECT_EQ(settings.serialPort, c.serialPort);
  EXPECT_EQ(settings.baudRate, c.baudRate);
  EXPECT_EQ(settings.options, c.options);
}

// A letter without a number, as in "-Sx" or a trailing "-B", keeps the default; lower-case "-s"
// and unknown "-Q" are skipped; "-B 57600" is read across the blank.
INSTANTIATE_TEST_SUITE_P(Texts, Settings51Text,
                         ::testing::Values(SettingsCase{"", 1, 115200, 0x700},
                                           SettingsCase{"-S2 -B9600 -O256", 2, 9600, 256},
                                           SettingsCase{"-O3840 -Sx -B", 1, 115200, 3840},
                                           SettingsCase{"-s5 -Q7 -B 57600", 1, 57600, 0x700}));

TEST(Settings51Text, WrittenAsTheProjectKeepsIt) {
  // Fields are written in decimal in the order S, B, O, so 0x100 appears as 256.
  EXPECT_EQ(SettingsText(Settings51{3, 9600, 0x100, ""}), "-S3 -B9600 -O256");
}

struct SpaceCase {
  uint32_t address;
  Space51 space;
  uint16_t offset;
  uint32_t slot;
  uint16_t readCode;
  bool writable;
};

class Spaces51Decode : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(Spaces51Decode, TopByteSelectsTheSpace) {
  const SpaceCase& c = GetParam();
  // The top byte picks the space and the low 16 bits give the offset; the slot and the read
  // command come with the space, and only some spaces get a write command.
  const SpaceAddress where = DecodeAddress(c.address);
  EXPECT_EQ(where.space, c.space);
  EXPECT_EQ(where.offset, c.offset);
  EXPECT_EQ(where.slot, c.slot);
  EXPECT_EQ(where.read->code, c.readCode);
  EXPECT_EQ(where.write != nullptr, c.writable);
}

// Top bytes 0x00, 0x7A and 0xFF give code, with 0xFF021234 in slot 0x002; 0x01031234 is xdata in
// slot 0x103; 0xFE is pdata with no write; 0xF0 splits into data below offset 0x80 and SFR from
// 0x80; and 0xF3 gives idata, 0x80 included.
INSTANTIATE_TEST_SUITE_P(
    Addresses, Spaces51Decode,
    ::testing::Values(SpaceCase{0x00001234, Space51::kCode, 0x1234, 0x000, 0xC700, false},
                      SpaceCase{0xFF021234, Space51::kCode, 0x1234, 0x002, 0xC700, false},
                      SpaceCase{0x01031234, Space51::kXdata, 0x1234, 0x103, 0xC500, true},
                      SpaceCase{0xFE000010, Space51::kPdata, 0x0010, 0x100, 0xC500, false},
                      SpaceCase{0xF000007F, Space51::kData, 0x7F, 0x201, 0xC300, true},
                      SpaceCase{0xF0000080, Space51::kSfr, 0x80, 0x200, 0xC100, true},
                      SpaceCase{0xF3000080, Space51::kIdata, 0x80, 0x201, 0xC300, true},
                      SpaceCase{0x7A001234, Space51::kCode, 0x1234, 0x000, 0xC700, false}));

}  // namespace
}  // namespace nvkit::nvprobe51
