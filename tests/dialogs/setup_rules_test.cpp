// The setup pages' rules without a window: what each choice changes in the settings record,
// device detection, chain editing, the algorithm table and the chooser over real FLM files.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "algorithm_folder.h"
#include "fake_setup_host.h"
#include "frame/status_codes.h"
#include "options/options_string.h"
#include "setup/algorithm_chooser_rules.h"
#include "setup/algorithm_texts.h"
#include "setup/debug_page_rules.h"
#include "setup/flash_page_rules.h"

namespace nvkit::nvprobe {
namespace {

using test::AlgorithmFolder;
using test::FakeSetupHost;

// The description read from the fixture algorithms, expected in both the flash table and the
// chooser rows.
constexpr const char* kFixtureDeviceName = "NV Kit simulated flash 128 KiB";

DriverOptions JtagOptions() {
  DriverOptions options;
  // Clears the SW-port bit and sets the manual-chain bit, so the page treats the port as JTAG with
  // a hand-edited chain.
  options.debugOptions = (options.debugOptions & ~kSwPort) | kManualChain;
  return options;
}

TEST(DebugPageRules, SwDetectionAcceptsTheDebugPortCodesTheConnectAccepts) {
  struct Case {
    uint32_t idCode;
    std::vector<std::string> cells;
  };
  // Only the top four version bits may differ. A change in the low twelve bits, or the all-ones
  // reply when nothing answers, gives the single error row.
  const Case cases[] = {
      {0x0BB11477, {"0x0BB11477", "ARM CoreSight SW-DP"}},
      {0x1BB11477, {"0x1BB11477", "ARM CoreSight SW-DP"}},  // only the version differs
      {0x0BB11478, {"No Cortex-M SW Device Found"}},        // the low twelve bits differ
      {0xFFFFFFFF, {"No Cortex-M SW Device Found"}},        // nothing answered
  };
  for (const Case& c : cases) {
    FakeSetupHost host;
    host.adapter.idCode = c.idCode;
    DriverOptions options;
    DebugPageRules rules(options, host, host.boxes, true);
    const DebugPageView view = rules.Refresh();
    ASSERT_EQ(view.rows.size(), 1u) << std::hex << c.idCode;
    EXPECT_EQ(view.rows[0].cells, c.cells) << std::hex << c.idCode;
    EXPECT_FALSE(view.listEnabled);
    // Two cells mean a device was found, which decides both the column title and the stored device
    // count.
    const bool found = c.cells.size() == 2;
    EXPECT_EQ(view.columns.front().title, found ? "IDCODE" : "         Error");
    EXPECT_EQ(options.deviceCount, found ? 1u : 0u);
    // The icon is kNotDebuggable whether or not a device was found.
    EXPECT_EQ(view.rows[0].icon, DeviceIcon::kNotDebuggable);
  }
}

TEST(DebugPageRules, NoDetectionDuringASessionOrWithJtag) {
  for (const bool sw : {true, false}) {
    FakeSetupHost host;
    DriverOptions options = sw ? DriverOptions{} : JtagOptions();
    options.deviceCount = 1;
    // A stored chain device shows that the row comes from the options when no detection runs.
    options.devices[0] = ChainDevice{0x4BA00477, 4, "JTAG-DP", false};
    DebugPageRules rules(options, host, host.boxes, sw ? false : true);
    const DebugPageView view = rules.Refresh();
    // Zero identifications means IdentifyTarget was never called, neither with a SW port and the
    // flag false nor with JTAG.
    EXPECT_EQ(host.identifications, 0);
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].cells[0], "0x4BA00477");
    EXPECT_EQ(view.listEnabled, !sw);  // only the project options' JTAG list can be picked
  }
}

TEST(DebugPageRules, IdentityFieldsShowTheAdaptersReplyBytesAndTheSerialText) {
  FakeSetupHost host;
  DriverOptions options;
  DebugPageRules rules(options, host, host.boxes, true);
  const DebugPageView view = rules.Refresh();
  EXPECT_EQ(view.serialNumber, "NVP-0042");
  EXPECT_EQ(view.hardwareVersion, "V3");
  // The adapter fields 0x0102 and 0x0304 give the digits 1, 2, 3 and 4, and the last field 3 gives
  // "V3".
  EXPECT_EQ(view.firmwareVersion, "V12.34");  // bytes 11, 10, 15, 14

  // A default readout leaves both version fields empty, while the serial still comes from the
  // host's SerialNumber.
  host.adapter = AdapterReadout{};  // nothing answered: no versions to show
  const DebugPageView silent = rules.Refresh();
  EXPECT_EQ(silent.hardwareVersion, "");
  EXPECT_EQ(silent.firmwareVersion, "");
  EXPECT_EQ(silent.serialNumber, "NVP-0042");
}

TEST(DebugPageRules, MaxClockListDependsOnThePort) {
  struct Case {
    bool sw;
    uint32_t maxClock;
    std::size_t entries;
    int index;
    const char* text;
  };
  // The JTAG list puts RTCK first, so the same maxClock 3 is index 3 of six SW entries but index 4
  // of seven JTAG entries. 0x80 selects RTCK, and 9 is past the SW list, giving index -1.
  const Case cases[] = {{true, 3, 6, 3, "100kHz"},   {false, 3, 7, 4, "100kHz"},
                        {false, 0x80, 7, 0, "RTCK"}, {true, 0, 6, 0, "4MHz"},
                        {true, 5, 6, 5, "15kHz"},    {true, 9, 6, -1, nullptr}};
  for (const Case& c : cases) {
    FakeSetupHost host;
    DriverOptions options = c.sw ? DriverOptions{} : JtagOptions();
    options.maxClock = c.maxClock;
    DebugPageRules rules(options, host, host.boxes, false);
    const DebugPageView view = rules.Refresh();
    ASSERT_EQ(view.clocks.size(), c.entries);
    ASSERT_EQ(view.clockIndex, c.index) << c.maxClock;
    if (c.text != nullptr) {
      // The index is non-negative whenever a text is expected, so the cast is in range.
      EXPECT_EQ(view.clocks[static_cast<std::size_t>(c.index)].text, c.text);
    }
  }
  FakeSetupHost host;
  DriverOptions options = JtagOptions();
  DebugPageRules rules(options, host, host.boxes, false);
  rules.Refresh();
  // On the JTAG list, index 0 stores kRtckClock, and index 2 stores 1 because RTCK shifts every
  // other entry down by one.
  rules.SetClockIndex(0);
  EXPECT_EQ(options.maxClock, kRtckClock);
  rules.SetClockIndex(2);
  EXPECT_EQ(options.maxClock, 1u);  // "1MHz" behind "RTCK"
}

TEST(DebugPageRules, ChoicesLandInTheirBits) {
  FakeSetupHost host;
  DriverOptions options;
  // Starting from zero makes each field's bits visible on their own.
  options.debugOptions = 0;
  DebugPageRules rules(options, host, host.boxes, true);
  // Connect mode and reset method are separate fields. Mode 2 gives 0x0800, method 3 adds 0x0300,
  // and mode 0 later clears only the mode field.
  rules.SetConnectMode(2);
  EXPECT_EQ(options.debugOptions, 0x0800u);
  rules.SetResetMethod(3);
  EXPECT_EQ(options.debugOptions, 0x0B00u);
  rules.SetConnectMode(0);
  EXPECT_EQ(options.debugOptions, 0x0300u);
  // Port index 0 sets 0x40 and index -1 clears it.
  rules.SetPortIndex(0);
  EXPECT_EQ(options.debugOptions, 0x0340u);
  rules.SetManualConfiguration(true);
  // With a SW port, Refresh leaves the manual-configuration choice out of the options.
  rules.Refresh();  // a SW port has no manual chain
  EXPECT_EQ(options.debugOptions, 0x0340u);
  rules.SetPortIndex(-1);
  EXPECT_EQ(options.debugOptions, 0x0300u);
  rules.SetOption(kCacheMemory, true);
  rules.SetOption(kDownloadToFlash, true);
  // The two options together add 0x24 to the 0x0300 already set.
  EXPECT_EQ(options.debugOptions, 0x0324u);
}

TEST(DebugPageRules, ChainEntriesAreCheckedBeforeTheyEnterTheChain) {
  struct Case {
    ChainFields fields;
    bool accepted;
  };
  // The ID code is read as hex with or without 0x, and zero or unreadable codes are refused. IR
  // lengths from 1 to 20 pass, while 0, 21 and non-numbers are refused. An empty name is refused.
  const Case cases[] = {
      {{"0x0BA00477", "ARM CoreSight JTAG-DP", "4"}, true},
      {{"4ba00477", "TAP", "20"}, true},
      {{"0x0BA00477", "TAP", "0"}, false},
      {{"0x0BA00477", "TAP", "21"}, false},
      {{"0x0BA00477", "TAP", "four"}, false},
      {{"0x00000000", "TAP", "4"}, false},
      {{"zz", "TAP", "4"}, false},
      {{"0x0BA00477", "", "4"}, false},
  };
  for (const Case& c : cases) {
    FakeSetupHost host;
    DriverOptions options = JtagOptions();
    DebugPageRules rules(options, host, host.boxes, true);
    EXPECT_TRUE(rules.Refresh().chainEditing);
    // A refused entry leaves the chain unchanged and shows exactly one error box, checked below.
    EXPECT_EQ(rules.Add(c.fields), c.accepted) << c.fields.idCode << " " << c.fields.irLength;
    EXPECT_EQ(options.deviceCount, c.accepted ? 1u : 0u);
    if (!c.accepted) {
      ASSERT_EQ(host.boxes.Boxes().size(), 1u);
      EXPECT_EQ(host.boxes.Boxes()[0].caption, kInvalidEntryCaption);
      EXPECT_EQ(host.boxes.Boxes()[0].text, kInvalidEntryText);
      EXPECT_EQ(host.boxes.Boxes()[0].style, platform::MB_OK | platform::MB_ICONERROR);
    }
  }
}

TEST(DebugPageRules, ChainHoldsEightDevicesAndEditsMoveWholeEntries) {
  FakeSetupHost host;
  DriverOptions options = JtagOptions();
  DebugPageRules rules(options, host, host.boxes, true);
  rules.Refresh();
  for (int i = 0; i < 8; ++i) {
    // The eight devices get ID codes 0x100-0x107 and IR lengths 1-8, so every field of a moved row
    // can be traced.
    ASSERT_TRUE(rules.Add(
        {fmt::format("0x{:X}", 0x100 + i), fmt::format("TAP{}", i), fmt::format("{}", i + 1)}));
  }
  EXPECT_FALSE(rules.Add({"0x999", "TAP8", "4"}));  // a ninth is refused
  EXPECT_EQ(options.deviceCount, 8u);

  // Refresh before SelectRow so the rows reflect the eight stored devices.
  rules.Refresh();
  const RowSelection selection = rules.SelectRow(2);
  ASSERT_TRUE(selection.forEditing);
  // The selected ID is shown as eight hex digits with 0x, and the IR length as decimal.
  EXPECT_EQ(selection.fields.idCode, "0x00000102");
  EXPECT_EQ(selection.fields.name, "TAP2");
  EXPECT_EQ(selection.fields.irLength, "3");
  EXPECT_TRUE(selection.upEnabled);
  EXPECT_TRUE(selection.downEnabled);
  // MoveUp swaps the selected row with the one above, moving the ID, name and IR length together.
  rules.MoveUp();  // TAP2 before TAP1
  EXPECT_EQ(options.devices[1].name, "TAP2");
  EXPECT_EQ(options.devices[1].idCode, 0x102u);
  EXPECT_EQ(options.devices[1].irLength, 3u);
  EXPECT_EQ(options.devices[2].name, "TAP1");

  rules.Refresh();
  EXPECT_FALSE(rules.SelectRow(7).downEnabled);
  rules.MoveDown();  // nothing below the last row
  EXPECT_EQ(options.devices[7].name, "TAP7");
  rules.SelectRow(0);
  // Deleting row 0 shifts the later entries up and blanks the freed last slot.
  rules.Delete();
  EXPECT_EQ(options.deviceCount, 7u);
  EXPECT_EQ(options.devices[0].name, "TAP2");
  EXPECT_EQ(options.devices[7].name, "");

  rules.Refresh();
  rules.SelectRow(0);
  // Update rewrites the selected row. A refused IR length of 21 leaves the row at 20.
  EXPECT_TRUE(rules.Update({"0xABC", "renamed", "20"}));
  EXPECT_EQ(options.devices[0].idCode, 0xABCu);
  EXPECT_EQ(options.devices[0].name, "renamed");
  EXPECT_FALSE(rules.Update({"0xABC", "renamed", "21"}));
  EXPECT_EQ(options.devices[0].irLength, 20u);
  // What the list shows survives the options text.
  const DriverOptions reread = ParseOptions("", WriteOptions(options), nullptr);
  EXPECT_EQ(reread.deviceCount, 7u);
  EXPECT_EQ(reread.devices[0].name, "renamed");
}

TEST(AlgorithmTexts, SizesAndTypes) {
  // A k, M or G suffix is used only for exact multiples: 3072 is 3k, but 1536 is not a whole
  // number of KiB and stays plain.
  const std::pair<uint32_t, const char*> sizes[] = {
      {0x10000, "64k"}, {0x100000, "1M"}, {0x40000000, "1G"}, {3072, "3k"},
      {1536, "1536"},   {0, "0"},         {0xC0000000, "3G"}, {0x300000, "3M"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(FormatSize(bytes), text) << bytes;
  EXPECT_EQ(DeviceTypeText(0), "Unknown Device");
  EXPECT_EQ(DeviceTypeText(1), "On-chip Flash");
  EXPECT_EQ(DeviceTypeText(5), "Ext. Flash SPI");
  // Types 0 to 5 have names, and 6 is past the known range.
  EXPECT_EQ(DeviceTypeText(6), "Invalid Device");
  // The end is start + size - 1, written as eight hex digits with an H suffix.
  EXPECT_EQ(AddressRangeText(0, 0x20000), "00000000H - 0001FFFFH");
}

class FlashPageRulesTest : public ::testing::Test {
 protected:
  // The driver directory points at the scratch folder, so algorithm file names resolve inside its
  // flash folder.
  FlashPageRulesTest() { options_.driverDirectory = folder_.DriverDirectory(); }

  // Every entry covers 128 KiB from address 0 unless a test changes it.
  FlashAlgoEntry Entry(const std::string& fileName) {
    FlashAlgoEntry entry;
    entry.fileName = fileName;
    entry.start = 0;
    entry.size = 0x20000;
    return entry;
  }

  AlgorithmFolder folder_;
  FakeSetupHost host_;
  DriverOptions options_;
};

TEST_F(FlashPageRulesTest, EntriesWhoseFilesAreGoneDropOutOfTheTable) {
  folder_.Copy(NVKIT_FIXTURE_ALGO, "first.flm");
  folder_.Copy(NVKIT_FIXTURE_ALGO_BIG_ENDIAN, "third.flm");
  options_.algorithms[0] = Entry("first");
  options_.algorithms[1] = Entry("missing");
  options_.algorithms[2] = Entry("third");
  options_.algorithms[2].start = 0x8000;
  options_.algorithms[2].path = "/stale/pack/path.flm";  // no device packs: the path is dropped
  options_.algoCount = 3;
  FlashPageRules rules(options_, host_, host_.boxes);
  // Init removes the entry whose file is missing and compacts the rest. With no device packs, the
  // stale pack path is dropped too, all without a box.
  rules.Init();
  ASSERT_EQ(options_.algoCount, 2u);
  EXPECT_EQ(options_.algorithms[1].fileName, "third");
  EXPECT_EQ(options_.algorithms[1].path, "");
  EXPECT_EQ(options_.algorithms[2].fileName, "");
  ASSERT_EQ(rules.Rows().size(), 2u);
  EXPECT_EQ(rules.Rows()[1].description, kFixtureDeviceName);
  EXPECT_EQ(rules.Rows()[1].typeText, "On-chip Flash");
  EXPECT_EQ(rules.Rows()[1].sizeText, "128k");
  // The range follows from 0x8000 + 0x20000 - 1 = 0x27FFF.
  EXPECT_EQ(rules.Rows()[1].rangeText, "00008000H - 00027FFFH");
  EXPECT_TRUE(host_.boxes.Boxes().empty());
}

TEST_F(FlashPageRulesTest, RamFieldsMustBeDwordAligned) {
  FlashPageRules rules(options_, host_, host_.boxes);
  // Each rejected value, the two sizes here and the start below, shows one box, which makes three
  // in all.
  const std::pair<uint32_t, bool> sizes[] = {{0x1002, false}, {0x0800, true}, {0, false}};
  for (const auto& [size, accepted] : sizes) EXPECT_EQ(rules.CheckRamSize(size), accepted) << size;
  EXPECT_FALSE(rules.CheckRamStart(0x20000002));
  EXPECT_TRUE(rules.CheckRamStart(0x20000400));
  ASSERT_EQ(host_.boxes.Boxes().size(), 3u);
  for (const auto& box : host_.boxes.Boxes()) {
    EXPECT_EQ(box.caption, "Invalid number");
    EXPECT_EQ(box.text, kNotAlignedText);
  }
}

TEST_F(FlashPageRulesTest, EraseChoicesAndFunctionsSetTheirBits) {
  FlashPageRules rules(options_, host_, host_.boxes);
  options_.flashOptions = 0;
  rules.SetErase(EraseMode::kFullChip);
  // Full-chip erase sets the erase bit 0x01 together with the full-chip bit 0x10. Sector erase
  // clears only 0x10, and no erase clears both.
  EXPECT_EQ(options_.flashOptions, 0x11u);
  EXPECT_EQ(rules.Erase(), EraseMode::kFullChip);
  rules.SetErase(EraseMode::kSectors);
  EXPECT_EQ(options_.flashOptions, 0x01u);
  rules.SetErase(EraseMode::kNone);
  EXPECT_EQ(options_.flashOptions, 0u);
  options_.flashOptions = kFlashEraseFullChip;  // full-chip bit without erase: "Do not Erase"
  EXPECT_EQ(rules.Erase(), EraseMode::kNone);
  rules.SetFunction(kFlashVerify, true);
  rules.SetFunction(kFlashResetAndRun, true);
  rules.SetFunction(kFlashResetAndRun, false);
  // Verify adds 0x04 to the 0x10 left over from above, and turning reset-and-run on and then off
  // leaves no trace.
  EXPECT_EQ(options_.flashOptions, 0x14u);
}

TEST_F(FlashPageRulesTest, TheTenthAlgorithmFillsTheTableAndRemovingOneMakesRoom) {
  folder_.Copy(NVKIT_FIXTURE_ALGO, "NVM128.flm");
  FlashPageRules rules(options_, host_, host_.boxes);
  rules.Init();
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(rules.AddEnabled());
    AlgorithmChooserRules chooser(host_, options_);
    chooser.Init();
    // Row 0 is the only algorithm in the folder, so each pass adds the same one.
    chooser.Choose(0);
    ASSERT_TRUE(rules.AddChosen(chooser));
  }
  EXPECT_FALSE(rules.AddEnabled());
  EXPECT_EQ(options_.algoCount, 10u);
  rules.SetEntryStart(9, 0x1000);
  // A start of 0x1000 with size 0x20000 ends at 0x20FFF; after the resize to 0x400 it ends at
  // 0x13FF.
  EXPECT_EQ(rules.Rows()[9].rangeText, "00001000H - 00020FFFH");
  rules.SetEntrySize(9, 0x400);
  EXPECT_EQ(options_.algorithms[9].size, 0x400u);
  EXPECT_EQ(rules.Rows()[9].rangeText, "00001000H - 000013FFH");
  // Index 3 is listed twice but removed once, so ten entries drop to eight.
  rules.Remove({9, 3, 3});
  EXPECT_TRUE(rules.AddEnabled());
  EXPECT_EQ(options_.algoCount, 8u);
  EXPECT_EQ(rules.Rows().size(), 8u);
  // After compaction, the first freed slot is cleared.
  EXPECT_EQ(options_.algorithms[8].fileName, "");
}

TEST_F(FlashPageRulesTest, ChooserListsPacksThenTheFlashFolderAndSkipsWhatDoesNotRead) {
  folder_.Copy(NVKIT_FIXTURE_ALGO, "NVM128.flm");
  folder_.Copy(NVKIT_FIXTURE_ALGO_BIG_ENDIAN, "nvmBig.FLM");
  folder_.Copy(NVKIT_FIXTURE_ALGO, "other.flm");  // not an NVM*.flm name
  folder_.Write("NVMbroken.flm", "not an ELF file");
  const std::string pack = folder_.Outside(NVKIT_FIXTURE_ALGO, "pack_algo.flm");
  // The empty pack path is ignored, and the missing one is listed as skipped.
  host_.packs = {pack, "", folder_.FlashPath("NVMmissing.flm")};
  AlgorithmChooserRules chooser(host_, options_);
  chooser.Init();
  ASSERT_EQ(chooser.Rows().size(), 3u);
  // Pack algorithms come first, then the flash folder's NVM*.flm files. The NVM prefix and the
  // extension match regardless of case, so "nvmBig.FLM" is listed and "other.flm" is not.
  const std::vector<std::string> origins{kPackOrigin, kFlashFolderOrigin, kFlashFolderOrigin};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(chooser.Rows()[i].description, kFixtureDeviceName);
    EXPECT_EQ(chooser.Rows()[i].typeText, "On-chip Flash");
    EXPECT_EQ(chooser.Rows()[i].sizeText, "128k");
    EXPECT_EQ(chooser.Rows()[i].origin, origins[i]);
  }
  EXPECT_EQ(chooser.Candidates()[1].path, folder_.FlashPath("NVM128.flm"));
  EXPECT_EQ(chooser.Candidates()[2].path, folder_.FlashPath("nvmBig.FLM"));
  ASSERT_EQ(chooser.Skipped().size(), 2u);
  EXPECT_EQ(chooser.Skipped()[0].path, folder_.FlashPath("NVMmissing.flm"));
  // The file that is not ELF is skipped with a non-empty reason instead of failing the chooser.
  EXPECT_EQ(chooser.Skipped()[1].path, folder_.FlashPath("NVMbroken.flm"));
  EXPECT_FALSE(chooser.Skipped()[1].reason.empty());

  // Choose returns the path as expanded by the host.
  EXPECT_EQ(chooser.Choose(0), "expanded:" + pack);
  EXPECT_TRUE(chooser.HasChoice());
  EXPECT_EQ(chooser.Choose(-1), "");
  EXPECT_FALSE(chooser.HasChoice());
  // With no choice, Accept returns no value and leaves the options unchanged.
  EXPECT_FALSE(chooser.Accept(options_).has_value());  // nothing chosen: cancelled

  chooser.Choose(0);
  ASSERT_TRUE(chooser.Accept(options_).has_value());
  // The stored file name drops the directory and the extension.
  EXPECT_EQ(options_.algorithms[0].fileName, "pack_algo");
  EXPECT_EQ(options_.algorithms[0].path, pack);  // a pack's algorithm keeps its path
  chooser.Choose(2);
  // The count is set to 1, so this Accept fills slot 1.
  options_.algoCount = 1;
  ASSERT_TRUE(chooser.Accept(options_).has_value());
  EXPECT_EQ(options_.algorithms[1].fileName, "nvmBig");
  // A flash-folder algorithm keeps no path. Its size and device type are read from the file: 128
  // KiB, On-chip Flash.
  EXPECT_EQ(options_.algorithms[1].path, "");  // found again by the default rule
  EXPECT_EQ(options_.algorithms[1].size, 0x20000u);
  EXPECT_EQ(options_.algorithms[1].deviceType, 1u);
}

}  // namespace
}  // namespace nvkit::nvprobe
