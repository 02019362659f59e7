// The 8051 driver's settings as plain rules: the options text, the Flash Download page's checks
// and clicks, the pages' content from the simulated adapter and chip, the sheet opened from the
// project and from the extension menu with every answer, and the modeless window's toggle.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "driver51_on_simulator.h"
#include "frame/init_dispatch51.h"
#include "menu/extension_menu51.h"
#include "menu/modeless_window51.h"
#include "platform/message_box.h"
#include "settings/debug_page51.h"
#include "settings/flash_download_page51.h"
#include "settings/setup_sheet51.h"

namespace nvkit::nvprobe51::testing {
namespace {

// ---------------------------------------------------------------------------------------------
// Options text

struct TextCase {
  const char* name;
  std::string_view text;
  int serialPort;
  int baudRate;
  uint32_t options;
};

// Googletest prints a parameter through this overload, so failure messages and test listings show
// only the case's name.
void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

class OptionsText51 : public ::testing::TestWithParam<TextCase> {};

// ParseSettings must stop at the view's length; each case checks the three numeric fields, which
// start from the defaults of port 1, 115200 baud and 0x700.
TEST_P(OptionsText51, ReadsEachFieldAsScanfWould) {
  const TextCase& c = GetParam();
  // The text is copied without its end, so a read past it would be seen by the sanitizers.
  const std::unique_ptr<char[]> copy(new char[c.text.size()]);
  std::memcpy(copy.get(), c.text.data(), c.text.size());
  const Settings51 settings = ParseSettings(std::string_view(copy.get(), c.text.size()));
  EXPECT_EQ(settings.serialPort, c.serialPort);
  EXPECT_EQ(settings.baudRate, c.baudRate);
  EXPECT_EQ(settings.options, c.options);
}

// Traced: "-O256 -S4 -O512" reads 0x100, then port 4, then 0x200, which replaces the first;
// "-B99999999999" does not fit an int and leaves 115200; a bare "-" or "-O" at the end changes
// nothing already read.
INSTANTIATE_TEST_SUITE_P(
    Texts, OptionsText51,
    ::testing::Values(TextCase{"OnlyTheOptionsWord", "-O1536", 1, 115200, 0x600},
                      TextCase{"AnUnknownLetterIsSkipped", "-X5 -B9600", 1, 9600, 0x700},
                      TextCase{"ALaterOptionWins", "-O256 -S4 -O512", 4, 115200, 0x200},
                      TextCase{"NumberOutOfRangeKeepsTheDefault", "-B99999999999 -S3", 3, 115200,
                               0x700},
                      TextCase{"NegativeNumbersAreRead", "-S-2", -2, 115200, 0x700},
                      TextCase{"ADashAtTheEnd", "-O1024 -", 1, 115200, 0x400},
                      TextCase{"ALetterAtTheEnd", "-S7 -O", 7, 115200, 0x700},
                      TextCase{"DigitsRunToTheEndOfTheText", "-B19200", 1, 19200, 0x700}),
    [](const ::testing::TestParamInfo<TextCase>& test) { return test.param.name; });

// 1792 is the decimal form of the default 0x700; the round trip shows that a word with low bits,
// such as 0x8FF, survives being written in decimal and read back.
TEST(OptionsText51, DefaultsAreWrittenBackAsTheProjectKeepsThem) {
  EXPECT_EQ(SettingsText(Settings51{}), "-S1 -B115200 -O1792");
  const Settings51 again = ParseSettings(SettingsText(Settings51{5, 38400, 0x8FF, ""}));
  EXPECT_EQ(again, (Settings51{5, 38400, 0x8FF, ""}));
}

TEST(OptionsText51, TheProjectPathIsCut) {
  const std::string path(300, 'p');
  // The two-argument ParseSettings takes the project path first; a 300-character path comes back
  // as no more than its first kProjectPathLimit characters.
  EXPECT_EQ(ParseSettings(path, "").projectPath, path.substr(0, kProjectPathLimit));
}

// ---------------------------------------------------------------------------------------------
// Flash Download page

struct ChecksCase {
  uint32_t options;
  FlashPageChecks checks;
};

class FlashPageChecks51 : public ::testing::TestWithParam<ChecksCase> {};

TEST_P(FlashPageChecks51, FollowTheOptionsWord) {
  EXPECT_EQ(ChecksOf(GetParam().options), GetParam().checks);
}

// The first three boxes form one choice: 0x100 checks the first, 0x800 alone the third, and
// neither bit the second, while the last two follow 0x200 and 0x400; low bits such as 0x007 check
// nothing.
INSTANTIATE_TEST_SUITE_P(Words, FlashPageChecks51,
                         ::testing::Values(ChecksCase{0x700, {true, false, false, true, true}},
                                           ChecksCase{0x600, {false, true, false, true, true}},
                                           ChecksCase{0x800, {false, false, true, false, false}},
                                           ChecksCase{0x007, {false, true, false, false, false}}));

struct ClickCase {
  const char* name;
  uint32_t before;
  FlashPageButton button;
  bool checked;
  uint32_t after;
};

void PrintTo(const ClickCase& c, std::ostream* out) {
  *out << c.name;
}

class FlashPageClicks51 : public ::testing::TestWithParam<ClickCase> {};

TEST_P(FlashPageClicks51, ChangeTheOptionsWordAtOnce) {
  const ClickCase& c = GetParam();
  // AfterClick maps the old word to the new one; only the clicked box's bit changes, and for the
  // erase boxes the other erase bit as well.
  EXPECT_EQ(AfterClick(c.before, c.button, c.checked), c.after);
}

// Traced: 0xE07 with full-chip erase checked sets 0x100 and drops 0x800, giving 0x707, with the
// low 0x007 carried along; an erase button left unchecked clears both 0x100 and 0x800, so 0x900
// becomes 0; Program toggles 0x200 and Verify 0x400.
INSTANTIATE_TEST_SUITE_P(
    Clicks, FlashPageClicks51,
    ::testing::Values(ClickCase{"EraseFullChipReplacesCalibration", 0xE07,
                                FlashPageButton::kEraseFullChip, true, 0x707},
                      ClickCase{"DoNotEraseClearsBothEraseBits", 0xF00,
                                FlashPageButton::kDoNotErase, true, 0x600},
                      ClickCase{"CalibrationReplacesFullChip", 0x700,
                                FlashPageButton::kEraseCalibrated, true, 0xE00},
                      ClickCase{"AnEraseButtonLeftUncheckedClearsBoth", 0x900,
                                FlashPageButton::kEraseFullChip, false, 0x000},
                      ClickCase{"ProgramOff", 0x700, FlashPageButton::kProgram, false, 0x500},
                      ClickCase{"ProgramOn", 0x100, FlashPageButton::kProgram, true, 0x300},
                      ClickCase{"VerifyOff", 0x704, FlashPageButton::kVerify, false, 0x304},
                      ClickCase{"VerifyOn", 0x000, FlashPageButton::kVerify, true, 0x400}),
    [](const ::testing::TestParamInfo<ClickCase>& test) { return test.param.name; });

// The size field is read as hex and the range ends one below it, so "4000" gives 0x00 - 0x3fff; a
// null chip gives the no-device row with every other field empty.
TEST(FlashPageDevice51, TheRowShowsTheChipLinesFlashSize) {
  ChipTableData chip;
  chip.deviceName = "NVE5004";
  chip.flashSize = "4000";
  EXPECT_EQ(FlashDeviceRowOf(&chip),
            (FlashDeviceRow{"NVE5004", "On-chip Flash", "4000", "0x00 - 0x3fff"}));
  chip.flashSize = "n/a";  // no number: no range rather than a wrapped one
  EXPECT_EQ(FlashDeviceRowOf(&chip).range, "");
  EXPECT_EQ(FlashDeviceRowOf(nullptr), (FlashDeviceRow{"No Device Found", "", "", ""}));
}

// ---------------------------------------------------------------------------------------------
// The pages against the simulated adapter

TEST(SetupPages51, ShowTheStandardChip) {
  Driver51OnSimulator sim;
  // With the default simulator setup the debug page lists one row, key 0x5120 and name NVE5004,
  // and the flash row matches what FlashDeviceRowOf builds from the same table line.
  const DebugPageContent page = QueryDebugPage(sim.Driver());
  EXPECT_EQ(page.rows, (std::vector<DebugPageRow>{{"0x5120", "NVE5004"}}));
  EXPECT_EQ(page.firmwareVersion, "V01.00");
  EXPECT_EQ(page.hardwareVersion, "V1");
  EXPECT_EQ(page.serialNumber, "NVK-C51-1.0");
  EXPECT_EQ(QueryFlashDeviceRow(sim.Driver()),
            (FlashDeviceRow{"NVE5004", "On-chip Flash", "4000", "0x00 - 0x3fff"}));
}

// A customer-code driver finds its part by code rather than by ID, so the row's ID column stays
// empty.
TEST(SetupPages51, ShowACustomerChipWithoutItsIdCode) {
  Sim51Setup setup;
  setup.customerCode = kTableCustomerCode;
  setup.driverPath = kCustomerDriverPath;
  Driver51OnSimulator sim(setup);
  EXPECT_EQ(QueryDebugPage(sim.Driver()).rows, (std::vector<DebugPageRow>{{"", "NVE5C04A"}}));
}

// 0x7770 matches no key of its base, so both pages fall back to the no-device row, while the
// version fields are still filled.
TEST(SetupPages51, AChipNotInTheTableIsNoDevice) {
  Sim51Setup setup;
  setup.chipId = 0x7770;
  Driver51OnSimulator sim(setup);
  const DebugPageContent page = QueryDebugPage(sim.Driver());
  EXPECT_EQ(page.rows, (std::vector<DebugPageRow>{{"No Device Found", ""}}));
  EXPECT_EQ(page.firmwareVersion, "V01.00");  // the adapter answered
  EXPECT_EQ(QueryFlashDeviceRow(sim.Driver()).name, "No Device Found");
}

// With the HID library never loaded there is no adapter, and the three version fields come back
// unset rather than as empty text, so the page leaves its edits as they were.
TEST(SetupPages51, WithoutAnAdapterTheEditsKeepTheirText) {
  BoundHidLibrary missing;  // never loaded: every adapter is missing
  Driver51 driver(missing, "/nonexistent", kStandardDriverPath);
  const DebugPageContent page = QueryDebugPage(driver);
  EXPECT_EQ(page.rows, (std::vector<DebugPageRow>{{"No Device Found", ""}}));
  EXPECT_FALSE(page.firmwareVersion || page.hardwareVersion || page.serialNumber);
}

// ---------------------------------------------------------------------------------------------
// The sheet, opened from the project and from the menu

// A sheet whose user does `clicks` on the Flash Download page, then presses OK or Cancel.
class ScriptedSheet final : public SetupSheetView {
 public:
  using Click = std::pair<FlashPageButton, bool>;
  // Installing itself as the sheet view and restoring the previous one on destruction ties the
  // fake to its scope, so each test must create it before calling Capability or the menu command.
  ScriptedSheet(std::vector<Click> clicks, bool ok) : clicks_(std::move(clicks)), ok_(ok) {
    previous_ = SetSetupSheetView(this);
  }
  ~ScriptedSheet() override { SetSetupSheetView(previous_); }

  // Each run records its start page, replays the clicks through the pages object the driver reads,
  // and answers OK or Cancel as scripted.
  bool Run(SetupPages51& pages, SheetPage start) override {
    starts.push_back(start);
    for (const auto& [button, checked] : clicks_) pages.Click(button, checked);
    return ok_;
  }
  std::vector<SheetPage> starts;

 private:
  std::vector<Click> clicks_;
  bool ok_;
  SetupSheetView* previous_ = nullptr;
};

// Routes message boxes to a scripted sink for this object's lifetime, so shown boxes are recorded
// and answers can be queued ahead.
class ScriptedBoxes {
 public:
  ScriptedBoxes() { previous_ = platform::SetMessageBoxSink(&boxes); }
  ~ScriptedBoxes() { platform::SetMessageBoxSink(previous_); }
  platform::ScriptedMessageBox boxes;

 private:
  platform::MessageBoxSink* previous_ = nullptr;
};

struct ProjectSetupCase {
  const char* name;
  uint32_t code;
  std::vector<ScriptedSheet::Click> clicks;
  bool ok;
  // What Capability returns: 1 after OK with the text written back, 0 after Cancel or when nothing
  // was written.
  uint32_t result;
  const char* textAfter;  // the IDE's options text after the call
  bool warned;
};

void PrintTo(const ProjectSetupCase& c, std::ostream* out) {
  *out << c.name;
}

class ProjectSetup51 : public ::testing::TestWithParam<ProjectSetupCase> {};

// Capability parses the 64-byte options text, takes the project path from the record, opens the
// sheet on the page the code asks for, and writes the new text back into the buffer only after OK.
TEST_P(ProjectSetup51, WritesTheTextBackOnlyOnOk) {
  const ProjectSetupCase& c = GetParam();
  Driver51OnSimulator sim;
  ScriptedBoxes boxes;
  ScriptedSheet sheet(c.clicks, c.ok);
  char options[64] = "-S2 -B9600 -O1792";
  AgSetupRecord record{0, "C:\\Keil\\C51\\BIN\\NVPROBE51.DLL", options, sizeof(options)};
  EXPECT_EQ(Capability(sim.Driver(), c.code, &record), c.result);
  EXPECT_STREQ(options, c.textAfter);
  ASSERT_EQ(sheet.starts.size(), 1u);
  EXPECT_EQ(sheet.starts[0],
            c.code == AG_CAP_SETUP ? SheetPage::kDebug : SheetPage::kFlashDownload);
  EXPECT_EQ(sim.Driver().Settings().projectPath, "C:\\Keil\\C51\\BIN\\NVPROBE51.DLL");
  const auto shown = boxes.boxes.Boxes();
  // Only a Flash Download sheet that leaves no erase, program or verify step shows the warning,
  // and the warning does not change the result.
  ASSERT_EQ(shown.size(), c.warned ? 1u : 0u);
  if (c.warned) {
    EXPECT_EQ(shown[0].text, kNothingToDoText);
    EXPECT_EQ(shown[0].caption, kNothingToDoCaption);
    EXPECT_EQ(shown[0].style, static_cast<uint32_t>(platform::MB_OK | platform::MB_ICONWARNING));
  }
}

// From the default 0x700 these clicks clear 0x100, 0x200 and 0x400, and 0x800 was never set, so
// the word becomes 0.
const std::vector<ScriptedSheet::Click> kNothingLeft = {{FlashPageButton::kDoNotErase, true},
                                                        {FlashPageButton::kProgram, false},
                                                        {FlashPageButton::kVerify, false}};

// For example, Do not erase on 0x700 leaves 0x600, written back as "-O1536"; the same click
// followed by Cancel returns 0 and leaves the text as it was.
INSTANTIATE_TEST_SUITE_P(
    Answers, ProjectSetup51,
    ::testing::Values(
        ProjectSetupCase{"DebugPageOk", AG_CAP_SETUP, {}, true, 1, "-S2 -B9600 -O1792", false},
        ProjectSetupCase{"FlashPageOk",
                         AG_CAP_FLASH_SETUP,
                         {{FlashPageButton::kDoNotErase, true}},
                         true,
                         1,
                         "-S2 -B9600 -O1536",
                         false},
        ProjectSetupCase{"FlashPageCancelled",
                         AG_CAP_FLASH_SETUP,
                         {{FlashPageButton::kDoNotErase, true}},
                         false,
                         0,
                         "-S2 -B9600 -O1792",
                         false},
        ProjectSetupCase{"NothingLeftToDoWarns", AG_CAP_FLASH_SETUP, kNothingLeft, true, 1,
                         "-S2 -B9600 -O0", true},
        ProjectSetupCase{"NothingLeftFromTheDebugPageDoesNotWarn", AG_CAP_SETUP, kNothingLeft, true,
                         1, "-S2 -B9600 -O0", false}),
    [](const ::testing::TestParamInfo<ProjectSetupCase>& test) { return test.param.name; });

// A cancelled project sheet leaves the IDE's text untouched, but the driver's own settings keep
// the click: 0x700 without Verify is 0x300.
TEST(ProjectSetup51, ChangesOfACancelledSheetStayInTheSettingsBlock) {
  Driver51OnSimulator sim;
  ScriptedSheet sheet({{FlashPageButton::kVerify, false}}, false);
  char options[64] = "-O1792";
  AgSetupRecord record{0, nullptr, options, sizeof(options)};
  EXPECT_EQ(Capability(sim.Driver(), AG_CAP_FLASH_SETUP, &record), 0u);
  EXPECT_EQ(sim.Driver().Settings().options, 0x300u);
}

// The text rebuilt from "-O1792" is "-S1 -B115200 -O1792", 19 characters, which cannot fit the
// 8-byte buffer, so Capability returns 0 and leaves the buffer unchanged.
TEST(ProjectSetup51, ATextThatDoesNotFitIsNotWritten) {
  Driver51OnSimulator sim;
  ScriptedSheet sheet({}, true);
  char options[8] = "-O1792";
  AgSetupRecord record{0, nullptr, options, sizeof(options)};
  EXPECT_EQ(Capability(sim.Driver(), AG_CAP_SETUP, &record), 0u);
  EXPECT_STREQ(options, "-O1792");
}

// With no ScriptedSheet installed, Capability opens nothing and returns 0 for both codes, and a
// null record is accepted for the flash page.
TEST(ProjectSetup51, WithoutASheetNothingOpens) {
  Driver51OnSimulator sim;
  char options[64] = "-O1536";
  AgSetupRecord record{0, nullptr, options, sizeof(options)};
  EXPECT_EQ(Capability(sim.Driver(), AG_CAP_SETUP, &record), 0u);
  EXPECT_EQ(Capability(sim.Driver(), AG_CAP_FLASH_SETUP, nullptr), 0u);
}

struct MenuSetupCase {
  const char* name;
  std::vector<ScriptedSheet::Click> clicks;
  bool ok;
  int answer;        // to "take new values ?"; 0: not asked
  uint32_t options;  // afterwards
};

void PrintTo(const MenuSetupCase& c, std::ostream* out) {
  *out << c.name;
}

class TargetSettings51 : public ::testing::TestWithParam<MenuSetupCase> {};

// The driver is connected first, then Init hands over the menu array; its first entry opens the
// sheet on the Debug page, and the resulting word depends on OK, on whether a click changed it,
// and on the confirmation answer.
TEST_P(TargetSettings51, KeepOrRestoreTheSettings) {
  const MenuSetupCase& c = GetParam();
  Driver51OnSimulator sim;
  ASSERT_EQ(sim.Connect(), 0);
  ScriptedBoxes boxes;
  // The answer is queued before the command runs, because the box is shown and answered inside it.
  if (c.answer != 0) boxes.boxes.QueueAnswer(c.answer);
  ScriptedSheet sheet(c.clicks, c.ok);
  AgMenuEntry* menu = nullptr;
  sim.Init(AG_GROUP_HANDOVER | AG_HANDOVER_MENU, &menu);
  ASSERT_NE(menu, nullptr);
  ASSERT_STREQ(menu[0].text, "Target Settings");
  menu[0].command();
  EXPECT_EQ(sim.Driver().Settings().options, c.options);
  EXPECT_EQ(sheet.starts, std::vector<SheetPage>{SheetPage::kDebug});
  const auto shown = boxes.boxes.Boxes();
  ASSERT_EQ(shown.size(), c.answer != 0 ? 1u : 0u);
  if (c.answer != 0) {
    EXPECT_EQ(shown[0].text, kConfigurationChangedText);
    EXPECT_EQ(shown[0].caption, kConfigurationChangedCaption);
    EXPECT_EQ(shown[0].style,
              static_cast<uint32_t>(platform::MB_OKCANCEL | platform::MB_ICONWARNING));
  }
}

const std::vector<ScriptedSheet::Click> kNoVerify = {{FlashPageButton::kVerify, false}};

// Unlike the project path, a cancelled menu sheet restores 0x700 even though Verify was cleared;
// after OK a changed word asks for confirmation, and only IDOK keeps 0x300.
INSTANTIATE_TEST_SUITE_P(
    Answers, TargetSettings51,
    ::testing::Values(MenuSetupCase{"CancelledRestores", kNoVerify, false, 0, 0x700},
                      MenuSetupCase{"OkUnchangedAsksNothing", {}, true, 0, 0x700},
                      MenuSetupCase{"OkChangedAndTaken", kNoVerify, true, platform::IDOK, 0x300},
                      MenuSetupCase{"OkChangedButNotTaken", kNoVerify, true, platform::IDCANCEL,
                                    0x700}),
    [](const ::testing::TestParamInfo<MenuSetupCase>& test) { return test.param.name; });

// ---------------------------------------------------------------------------------------------
// Modeless window

class FakeModelessWindow final : public ModelessWindowView {
 public:
  // Registers itself as the modeless window view for its lifetime and records each open position
  // and each closed handle.
  FakeModelessWindow() { previous_ = SetModelessWindowView(this); }
  ~FakeModelessWindow() override { SetModelessWindowView(previous_); }

  // The handle is the address of a member, distinct for this object and never null, so it can be
  // compared with the record's window.
  HWND Open(const AgWindowState& record, ModelessWindowEvents&) override {
    openedAt.push_back(record.left);
    return reinterpret_cast<HWND>(&handleMark_);
  }
  // Closing writes a new rectangle into the record, so the next open can be checked against it.
  void Close(HWND window, AgWindowState& record) override {
    closed.push_back(window);
    record.left = 40;  // where the user left it
    record.top = 30;
    record.right = 340;
    record.bottom = 130;
  }
  HWND Handle() { return reinterpret_cast<HWND>(&handleMark_); }

  std::vector<int32_t> openedAt;
  std::vector<HWND> closed;

 private:
  int handleMark_ = 0;
  ModelessWindowView* previous_ = nullptr;
};

// ModelessRecord returns one shared record that lives across tests, so it is rebuilt first,
// keeping only its update and close members; the first open therefore sees a left edge of -1.
TEST(ModelessWindow51, TheEntryOpensAndClosesInTurnAndTheSessionEndClosesIt) {
  Driver51OnSimulator sim;
  ASSERT_EQ(sim.Connect(), 0);
  FakeModelessWindow window;
  AgWindowState& record = ModelessRecord();
  record = AgWindowState{0, nullptr, 0, -1, -1, -1, -1, record.update, record.close};
  AgMenuEntry* menu = nullptr;
  sim.Init(AG_GROUP_HANDOVER | AG_HANDOVER_MENU, &menu);
  ASSERT_STREQ(menu[1].text, "Modeless Dialog");
  // The menu entry points at this same record, so the handle the command stores can be read from
  // it.
  ASSERT_EQ(menu[1].state, &record);

  menu[1].command();  // open, centred
  EXPECT_EQ(record.window, window.Handle());
  HWND active = nullptr;
  // Activation hands the record's window out through the pointer, and deactivation sets it back to
  // null.
  ModelessWindowActivated(record, &active, true);
  EXPECT_EQ(active, window.Handle());
  ModelessWindowActivated(record, &active, false);
  EXPECT_EQ(active, nullptr);

  menu[1].command();  // close: the rectangle is kept
  EXPECT_EQ(record.window, nullptr);
  EXPECT_EQ(record.left, 40);
  menu[1].command();  // open again where it was left
  EXPECT_EQ(window.openedAt, (std::vector<int32_t>{-1, 40}));

  // Ending the session closes the window that is still open, which makes two closes in all.
  sim.Init(AG_GROUP_SESSION | AG_SESSION_END);
  EXPECT_EQ(record.window, nullptr);
  EXPECT_EQ(window.closed.size(), 2u);
}

}  // namespace
}  // namespace nvkit::nvprobe51::testing
