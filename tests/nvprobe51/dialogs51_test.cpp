// The 8051 driver's Qt sheet and modeless window driven as a user drives them, on the offscreen
// platform, against the simulated adapter and chip: what the pages show, what their clicks and
// the sheet's buttons do to the settings block and the IDE's options text, and the window behind
// the extension menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "dialogs/nvprobe51/modeless_window51.h"
#include "dialogs/nvprobe51/setup_sheet51.h"
#include "driver51_on_simulator.h"
#include "frame/dialog_pictures51.h"
#include "frame/init_dispatch51.h"
#include "menu/extension_menu51.h"
#include "platform/message_box.h"
#include "tests/dialogs/qt_application_test.h"

namespace nvkit::nvprobe51::testing {
namespace {

using dialogs::PropertySheet;

// 1792 is 0x700, the options word every flash case starts from; the cases' text afterwards is the
// same word in decimal.
constexpr const char* kStartText = "-S2 -B9600 -O1792";
// A generous bound for a window to become active on a loaded machine.
constexpr int kWindowWaitMs = 30000;

// Pumps the event loop until `done` (a generous bound; the condition is what is waited for).
bool PumpUntil(const std::function<bool()>& done) {
  // The bound is only a safety net: the loop ends as soon as done() holds and returns the
  // condition's final value.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return done();
}

std::vector<std::vector<std::string>> Rows(const QTableWidget& list) {
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < list.rowCount(); ++row) {
    std::vector<std::string> cells;
    for (int column = 0; column < list.columnCount(); ++column) {
      const QTableWidgetItem* item = list.item(row, column);
      // A missing item becomes an empty cell, so rows with blank columns still compare by shape.
      cells.push_back(item != nullptr ? item->text().toStdString() : "");
    }
    rows.push_back(cells);
  }
  return rows;
}

// The open modeless window, or null.
dialogs::ModelessWindow51* OpenWindow() {
  // Only a visible window counts, so a closed but not yet deleted window reads as no window.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = dynamic_cast<dialogs::ModelessWindow51*>(widget);
    if (window != nullptr && window->isVisible()) return window;
  }
  return nullptr;
}

std::vector<std::string> Titles(const QTableWidget& list) {
  std::vector<std::string> titles;
  for (int column = 0; column < list.columnCount(); ++column) {
    titles.push_back(list.horizontalHeaderItem(column)->text().toStdString());
  }
  return titles;
}

// Installs the Qt sheet and window views and a scripted message box for each test, keeping the
// previous ones. TearDown closes any modeless window before the views it was built through are put
// back.
class Dialogs51Test : public dialogs::testing::QtApplicationTest {
 protected:
  void SetUp() override {
    QtApplicationTest::SetUp();
    // If the Qt application could not be set up, the views are not swapped.
    if (HasFatalFailure()) return;
    previousSheet_ = SetSetupSheetView(&sheetView_);
    previousWindow_ = SetModelessWindowView(&windowView_);
    previousBoxes_ = platform::SetMessageBoxSink(&boxes_);
  }
  void TearDown() override {
    CloseModelessWindow(ModelessRecord());
    SetSetupSheetView(previousSheet_);
    SetModelessWindowView(previousWindow_);
    platform::SetMessageBoxSink(previousBoxes_);
  }

  // Runs `open`, which shows the modal sheet, while `interact` works on the sheet from its event
  // loop; the sheet is cancelled afterwards if `interact` left it open.
  template <typename Open>
  auto WithSheet(const std::function<void(PropertySheet&)>& interact, Open open) {
    // A zero-time timer fires once open() has entered the sheet's modal loop, so the active modal
    // widget is the sheet. A failing ASSERT leaves only this lambda. The reject afterwards lets
    // open() return.
    QTimer::singleShot(0, [interact] {
      auto* sheet = dynamic_cast<PropertySheet*>(QApplication::activeModalWidget());
      ASSERT_NE(sheet, nullptr) << "no sheet is open";
      interact(*sheet);
      if (sheet->isVisible()) sheet->reject();
    });
    // Returns open()'s value so a test can check the capability's result after the sheet has
    // closed.
    return open();
  }

  template <typename Widget>
  static Widget* Control(QWidget& sheet, int id) {
    // Controls carry their numeric dialog id as the object name.
    auto* widget = sheet.findChild<Widget*>(QString::number(id));
    EXPECT_NE(widget, nullptr) << id;
    return widget;
  }
  // A click on the button's indicator, where a user clicks it.
  static void Click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    // Clicks 8 pixels in at mid-height, where the indicator sits, instead of QTest's default point
    // at the widget's centre.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
  }
  static QAbstractButton* Button(PropertySheet& sheet, QDialogButtonBox::StandardButton which) {
    return sheet.Buttons()->button(which);
  }
  static int CurrentPage(PropertySheet& sheet) {
    // Takes the first tab widget found; the sheet is expected to hold exactly one.
    return sheet.findChild<QTabWidget*>()->currentIndex();
  }

  dialogs::QtSetupSheetView sheetView_;
  dialogs::QtModelessWindowView windowView_;
  platform::ScriptedMessageBox boxes_;

 private:
  SetupSheetView* previousSheet_ = nullptr;
  ModelessWindowView* previousWindow_ = nullptr;
  platform::MessageBoxSink* previousBoxes_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Debug page

struct DebugCase {
  const char* name;
  uint32_t chipId;
  bool customer;
  std::vector<std::vector<std::string>> rows;
  // The chip table's version text expected in field 5008; it differs between the standard and
  // customer tables.
  const char* serialNumber;  // the chip table's version text
};

void PrintTo(const DebugCase& c, std::ostream* out) {
  *out << c.name;
}

class DebugPage51Test : public Dialogs51Test, public ::testing::WithParamInterface<DebugCase> {};

// The sheet opened through AG_CAP_SETUP starts on the Debug page, and the fixed "V1" and "V01.00"
// texts come from the simulated adapter. Pressing Ok makes the capability return 1 and rewrites
// the IDE's text.
TEST_P(DebugPage51Test, ShowsWhatTheAdapterAndChipReportEachTimeItBecomesActive) {
  const DebugCase& c = GetParam();
  Sim51Setup setup;
  setup.chipId = c.chipId;
  if (c.customer) {
    setup.customerCode = kTableCustomerCode;
    setup.driverPath = kCustomerDriverPath;
  }
  Driver51OnSimulator sim(setup);
  char options[64] = "-O1792";
  // The options buffer and its size go to the driver, which rewrites the text in place within
  // those 64 bytes.
  AgSetupRecord record{0, nullptr, options, sizeof(options)};
  WithSheet(
      [&](PropertySheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "NV-Probe Setup");
        auto* tabs = sheet.findChild<QTabWidget*>();
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(0), "Debug");
        EXPECT_EQ(tabs->tabText(1), "Flash Download");
        EXPECT_EQ(CurrentPage(sheet), 0);
        auto* list = Control<QTableWidget>(sheet, 5020);
        EXPECT_EQ(Titles(*list), (std::vector<std::string>{"IDCODE", "Device Name"}));
        EXPECT_EQ(Rows(*list), c.rows);
        EXPECT_EQ(Control<QLineEdit>(sheet, 5008)->text(), c.serialNumber);
        EXPECT_EQ(Control<QLineEdit>(sheet, 5009)->text(), "V1");
        EXPECT_EQ(Control<QLineEdit>(sheet, 5010)->text(), "V01.00");
        EXPECT_TRUE(Control<QLineEdit>(sheet, 5008)->isReadOnly());
        EXPECT_TRUE(Control<QLineEdit>(sheet, 5008)->toolTip().contains("chip table's version"));
        // Back on the page: the list is read afresh, not added to.
        sheet.ShowPage(1);
        sheet.ShowPage(0);
        EXPECT_EQ(Rows(*list), c.rows);
        QTest::mouseClick(Button(sheet, QDialogButtonBox::Ok), Qt::LeftButton);
      },
      [&] { EXPECT_EQ(Capability(sim.Driver(), AG_CAP_SETUP, &record), 1u); });
  // Ok kept the -O word and put the driver's current -S and -B values in front of it.
  EXPECT_STREQ(options, "-S1 -B115200 -O1792");
}

// A customer chip shows an empty IDCODE cell next to its device name, and an id missing from the
// table shows "No Device Found" with an empty name.
INSTANTIATE_TEST_SUITE_P(
    Chips, DebugPage51Test,
    ::testing::Values(
        DebugCase{"StandardChip", 0x5120, false, {{"0x5120", "NVE5004"}}, "NVK-C51-1.0"},
        DebugCase{"CustomerChipWithoutItsIdCode", 0x5120, true, {{"", "NVE5C04A"}}, "NVK-C51C-1.0"},
        DebugCase{"ChipNotInTheTable", 0x7770, false, {{"No Device Found", ""}}, "NVK-C51-1.0"}),
    [](const ::testing::TestParamInfo<DebugCase>& test) { return test.param.name; });

TEST_F(Dialogs51Test, WithoutAnAdapterBothPagesShowNoDevice) {
  // With no adapter the capability returns 0, the version fields stay empty and the flash list
  // shows one "No Device Found" row over four columns.
  BoundHidLibrary missing;  // never loaded: every adapter is missing
  Driver51 driver(missing, "/nonexistent", kStandardDriverPath);
  char options[64] = "-O1792";
  AgSetupRecord record{0, nullptr, options, sizeof(options)};
  WithSheet(
      [&](PropertySheet& sheet) {
        EXPECT_EQ(Rows(*Control<QTableWidget>(sheet, 5020)),
                  (std::vector<std::vector<std::string>>{{"No Device Found", ""}}));
        EXPECT_EQ(Control<QLineEdit>(sheet, 5009)->text(), "");
        EXPECT_EQ(Control<QLineEdit>(sheet, 5010)->text(), "");
        sheet.ShowPage(1);
        EXPECT_EQ(Rows(*Control<QTableWidget>(sheet, 5037)),
                  (std::vector<std::vector<std::string>>{{"No Device Found", "", "", ""}}));
      },
      [&] { EXPECT_EQ(Capability(driver, AG_CAP_SETUP, &record), 0u); });
  EXPECT_STREQ(options, "-O1792");  // cancelled: the IDE's text is not rewritten
}

// ---------------------------------------------------------------------------------------------
// Flash Download page

struct ChecksCase {
  const char* text;
  // Expected checked ids, in the order the test walks them.
  std::vector<int> checked;  // of 5042, 5043, 5045, 5004, 5005
};

class FlashChecks51Test : public Dialogs51Test, public ::testing::WithParamInterface<ChecksCase> {};

// AG_CAP_FLASH_SETUP opens on page 1. The calibration button exists but is hidden and disabled,
// whatever the word says.
TEST_P(FlashChecks51Test, TheButtonsFollowTheOptionsWordAndTheListShowsTheChip) {
  Driver51OnSimulator sim;
  char options[64] = {};
  std::snprintf(options, sizeof(options), "%s", GetParam().text);
  AgSetupRecord record{0, nullptr, options, sizeof(options)};
  WithSheet(
      [&](PropertySheet& sheet) {
        EXPECT_EQ(CurrentPage(sheet), 1);
        std::vector<int> checked;
        for (int id : {5042, 5043, 5045, 5004, 5005}) {
          if (Control<QAbstractButton>(sheet, id)->isChecked()) checked.push_back(id);
        }
        EXPECT_EQ(checked, GetParam().checked);
        auto* calibrated = Control<QAbstractButton>(sheet, 5045);
        EXPECT_FALSE(calibrated->isVisible());
        EXPECT_FALSE(calibrated->isEnabled());
        EXPECT_EQ(calibrated->text(), "Erase with Calibration");
        EXPECT_EQ(Control<QAbstractButton>(sheet, 5042)->text(), "Erase Full Chip");
        EXPECT_EQ(Control<QAbstractButton>(sheet, 5043)->text(), "Do not Erase");
        EXPECT_EQ(Control<QAbstractButton>(sheet, 5004)->text(), "Program");
        EXPECT_EQ(Control<QAbstractButton>(sheet, 5005)->text(), "Verify");
        auto* list = Control<QTableWidget>(sheet, 5037);
        EXPECT_EQ(Titles(*list), (std::vector<std::string>{"Device Name", "Device Type",
                                                           "Device Size", "Address Range"}));
        EXPECT_EQ(Rows(*list), (std::vector<std::vector<std::string>>{
                                   {"NVE5004", "On-chip Flash", "4000", "0x00 - 0x3fff"}}));
      },
      [&] { return Capability(sim.Driver(), AG_CAP_FLASH_SETUP, &record); });
}

// 0x700 checks Erase Full Chip (0x100), Program (0x200) and Verify (0x400). With 0x100 clear, Do
// not Erase is checked instead, as for 0x600 and 0x400. 2048 (0x800) checks only the hidden
// calibration button and neither erase choice.
INSTANTIATE_TEST_SUITE_P(Words, FlashChecks51Test,
                         ::testing::Values(ChecksCase{"-O1792", {5042, 5004, 5005}},
                                           ChecksCase{"-O1536", {5043, 5004, 5005}},
                                           ChecksCase{"-O1024", {5043, 5005}},
                                           ChecksCase{"-O2048", {5045}}));

struct FlashCase {
  const char* name;
  uint32_t code;
  std::vector<int> clicks;
  bool ok;
  uint32_t result;
  const char* textAfter;  // the IDE's options text after the call
  // Expected settings word, both while the sheet is open and after it closes.
  uint32_t optionsAfter;  // the settings block's options word
  bool warned;
};

void PrintTo(const FlashCase& c, std::ostream* out) {
  *out << c.name;
}

class FlashClicks51Test : public Dialogs51Test, public ::testing::WithParamInterface<FlashCase> {};

// Each click changes the driver's settings word at once, so Apply stays disabled. Ok writes the
// word back into the text and returns 1. Cancel returns 0 and leaves the text alone, but the
// clicks already made stay in the block.
TEST_P(FlashClicks51Test, ClicksChangeTheSettingsAtOnceAndOkWritesTheText) {
  const FlashCase& c = GetParam();
  Driver51OnSimulator sim;
  char options[64] = {};
  std::snprintf(options, sizeof(options), "%s", kStartText);
  AgSetupRecord record{0, "/work/project.uvproj", options, sizeof(options)};
  // Captures the block while the sheet is still open, proving the change does not wait for Ok.
  std::optional<uint32_t> whileOpen;
  const uint32_t result = WithSheet(
      [&](PropertySheet& sheet) {
        sheet.ShowPage(1);
        for (int id : c.clicks) {
          Click(Control<QAbstractButton>(sheet, id));
        }
        whileOpen = sim.Driver().Settings().options;
        // The pages keep nothing back, so there is nothing to apply.
        EXPECT_FALSE(Button(sheet, QDialogButtonBox::Apply)->isEnabled());
        const auto which = c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel;
        QTest::mouseClick(Button(sheet, which), Qt::LeftButton);
      },
      [&] { return Capability(sim.Driver(), c.code, &record); });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(whileOpen, c.optionsAfter);
  EXPECT_EQ(sim.Driver().Settings().options, c.optionsAfter);
  EXPECT_STREQ(options, c.textAfter);
  const auto shown = boxes_.Boxes();
  ASSERT_EQ(shown.size(), c.warned ? 1u : 0u);
  if (c.warned) {
    EXPECT_EQ(shown[0].text, "Nothing to do. All Download Functions are now disabled.");
    EXPECT_EQ(shown[0].caption, "Flash Download Warning");
  }
}

// Starting from 0x700: Do not Erase removes 0x100, giving 0x600 (1536). Erase off and on again
// comes back to 0x700. Program off under Cancel gives 0x500. Removing erase, program and verify
// leaves 0 and raises the warning. On the debug-opened sheet, Verify off gives 0x300 and the two
// Program clicks cancel out.
INSTANTIATE_TEST_SUITE_P(Clicks, FlashClicks51Test,
                         ::testing::Values(FlashCase{"DoNotEraseThenOk",
                                                     AG_CAP_FLASH_SETUP,
                                                     {5043},
                                                     true,
                                                     1,
                                                     "-S2 -B9600 -O1536",
                                                     0x600,
                                                     false},
                                           FlashCase{"EraseOffAndOnAgain",
                                                     AG_CAP_FLASH_SETUP,
                                                     {5043, 5042},
                                                     true,
                                                     1,
                                                     "-S2 -B9600 -O1792",
                                                     0x700,
                                                     false},
                                           FlashCase{"CancelKeepsTheTextButNotTheBlock",
                                                     AG_CAP_FLASH_SETUP,
                                                     {5004},
                                                     false,
                                                     0,
                                                     kStartText,
                                                     0x500,
                                                     false},
                                           FlashCase{"NothingLeftWarns",
                                                     AG_CAP_FLASH_SETUP,
                                                     {5043, 5004, 5005},
                                                     true,
                                                     1,
                                                     "-S2 -B9600 -O0",
                                                     0x000,
                                                     true},
                                           FlashCase{"OpenedOnTheDebugPage",
                                                     AG_CAP_SETUP,
                                                     {5005, 5004, 5004},
                                                     true,
                                                     1,
                                                     "-S2 -B9600 -O768",
                                                     0x300,
                                                     false}),
                         [](const ::testing::TestParamInfo<FlashCase>& test) {
                           return test.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// "Target Settings" from the extension menu

struct MenuCase {
  const char* name;
  bool ok;
  // Queued before the menu command so the scripted box answers without blocking; 0 means no box is
  // expected.
  int answer;  // to "take new values ?"; 0: not asked
  uint32_t optionsAfter;
};

void PrintTo(const MenuCase& c, std::ostream* out) {
  *out << c.name;
}

class TargetSettings51Test : public Dialogs51Test,
                             public ::testing::WithParamInterface<MenuCase> {};

// The menu entry opens the sheet on page 0 during a connected session. Clicking Verify moves 0x700
// to 0x300. Cancel restores 0x700 without asking. Ok asks, and only IDOK keeps 0x300. No case
// makes the session fatal.
TEST_P(TargetSettings51Test, KeepOrRestoreWhatThePagesChanged) {
  const MenuCase& c = GetParam();
  Driver51OnSimulator sim;
  ASSERT_EQ(sim.Connect(), 0);
  if (c.answer != 0) boxes_.QueueAnswer(c.answer);
  AgMenuEntry* menu = nullptr;
  sim.Init(AG_GROUP_HANDOVER | AG_HANDOVER_MENU, &menu);
  ASSERT_STREQ(menu[0].text, "Target Settings");
  WithSheet(
      [&](PropertySheet& sheet) {
        EXPECT_EQ(CurrentPage(sheet), 0);
        // The pages query the adapter while the session holds it.
        EXPECT_EQ(Rows(*Control<QTableWidget>(sheet, 5020)),
                  (std::vector<std::vector<std::string>>{{"0x5120", "NVE5004"}}));
        sheet.ShowPage(1);
        Click(Control<QAbstractButton>(sheet, 5005));
        const auto which = c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel;
        QTest::mouseClick(Button(sheet, which), Qt::LeftButton);
      },
      [&] { menu[0].command(); });
  EXPECT_EQ(sim.Driver().Settings().options, c.optionsAfter);
  const auto shown = boxes_.Boxes();
  ASSERT_EQ(shown.size(), c.answer != 0 ? 1u : 0u);
  if (c.answer != 0) {
    EXPECT_EQ(shown[0].text, "Configuration has been changed, take new values ?");
    EXPECT_EQ(shown[0].caption, "Target Monitor Notification");
  }
  EXPECT_EQ(sim.Driver().Fatal(), false);
}

// 0x700 is the settings word the session starts with; only the accepted change keeps 0x300.
INSTANTIATE_TEST_SUITE_P(
    Answers, TargetSettings51Test,
    ::testing::Values(MenuCase{"CancelledRestores", false, 0, 0x700},
                      MenuCase{"TakenKeepsTheChange", true, platform::IDOK, 0x300},
                      MenuCase{"NotTakenRestores", true, platform::IDCANCEL, 0x700}),
    [](const ::testing::TestParamInfo<MenuCase>& test) { return test.param.name; });

// ---------------------------------------------------------------------------------------------
// "Modeless Dialog"

class Modeless51Test : public Dialogs51Test {
 protected:
  // Connects and hands the driver the menu and the address of active_, which the driver then keeps
  // up to date. The record is reset to no window with -1 for every side, so the first opening has
  // no stored place. The record's update and close callbacks are kept.
  void SetUp() override {
    Dialogs51Test::SetUp();
    ASSERT_EQ(sim_.Connect(), 0);
    sim_.Init(AG_GROUP_HANDOVER | AG_HANDOVER_MENU, &menu_);
    sim_.Init(AG_GROUP_HANDOVER | AG_HANDOVER_MODELESS, &active_);
    ASSERT_STREQ(menu_[1].text, "Modeless Dialog");
    AgWindowState& record = ModelessRecord();
    record = AgWindowState{0, nullptr, 0, -1, -1, -1, -1, record.update, record.close};
  }

  // The same entry toggles the window: it opens it when closed and closes it when open.
  void ChooseEntry() { menu_[1].command(); }
  Driver51OnSimulator sim_;
  AgMenuEntry* menu_ = nullptr;
  HWND active_ = nullptr;  // the IDE's active-modeless handle
};

TEST_F(Modeless51Test, TheEntryOpensItCentredAndClosesItKeepingItsPlace) {
  const AgWindowState& record = ModelessRecord();
  ChooseEntry();
  dialogs::ModelessWindow51* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Modeless Dialog");
  EXPECT_EQ(window->parentWidget(), nullptr);
  EXPECT_FALSE(window->isModal());
  ASSERT_NE(window->findChild<QLabel*>(), nullptr);
  EXPECT_EQ(window->findChild<QLabel*>()->text(), "A dummy modeless dialog with no functions !");
  EXPECT_EQ(record.window, window->Handle());
  const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  // A 2-pixel tolerance allows for rounding when a frame is centred on the available area.
  EXPECT_LE((window->frameGeometry().center() - screenCentre).manhattanLength(), 2);

  // While it is the active window the IDE's handle names it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, kWindowWaitMs));
  EXPECT_EQ(active_, record.window);

  window->move(50, 60);
  const QSize size = window->size();
  ChooseEntry();  // closes it
  EXPECT_EQ(OpenWindow(), nullptr);
  EXPECT_EQ(record.window, nullptr);
  EXPECT_EQ(active_, nullptr);
  // Closing stores the frame's last place: left and top are the moved position, and right minus
  // left and bottom minus top are the window's size.
  EXPECT_EQ(record.left, 50);
  EXPECT_EQ(record.top, 60);
  EXPECT_EQ(record.right - record.left, size.width());
  EXPECT_EQ(record.bottom - record.top, size.height());

  ChooseEntry();  // opens it where it was left
  window = OpenWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->pos(), QPoint(50, 60));
  EXPECT_EQ(window->size(), size);
}

TEST_F(Modeless51Test, ClosingTheWindowItselfClosesItAsTheEntryDoes) {
  const AgWindowState& record = ModelessRecord();
  ChooseEntry();
  dialogs::ModelessWindow51* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, kWindowWaitMs));
  window->move(70, 80);
  window->close();
  // close() from the window itself clears the record asynchronously, so events are pumped until
  // the handle is null.
  ASSERT_TRUE(PumpUntil([&] { return record.window == nullptr; }));
  EXPECT_EQ(OpenWindow(), nullptr);
  EXPECT_EQ(active_, nullptr);
  EXPECT_EQ(record.left, 70);
  // Closing from the window left the record closed, so a single toggle opens the window rather
  // than first closing a stale one.
  ChooseEntry();  // one choice opens it again
  EXPECT_NE(OpenWindow(), nullptr);
  EXPECT_NE(record.window, nullptr);
}

TEST_F(Modeless51Test, TheEndOfTheSessionClosesIt) {
  ChooseEntry();
  ASSERT_NE(OpenWindow(), nullptr);
  // Ending the session closes the window and clears the record without a menu choice.
  sim_.Init(AG_GROUP_SESSION | AG_SESSION_END);
  EXPECT_EQ(OpenWindow(), nullptr);
  EXPECT_EQ(ModelessRecord().window, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Pictures

TEST_F(Dialogs51Test, PicturesShowBothPagesAndTheWindow) {
  Driver51OnSimulator sim;
  const std::filesystem::path folder = sim.Root() / "pictures";
  std::filesystem::create_directories(folder);
  char options[64] = "-O1536";
  AgSetupRecord record{0, nullptr, options, sizeof(options)};
  // Renders both sheet pages and the modeless window into PNG files in the folder and returns 1.
  // Each file must load and be larger than 200 by 50 pixels.
  ASSERT_EQ(DrawDialogs(sim.Driver(), &record, folder.c_str()), 1u);
  for (const char* name : {"debug51.png", "flash51.png", "modeless51.png"}) {
    const QImage picture(QString::fromStdString((folder / name).string()));
    EXPECT_FALSE(picture.isNull()) << name;
    EXPECT_GT(picture.width(), 200) << name;
    EXPECT_GT(picture.height(), 50) << name;
  }
  // "-O1536" was read as 0x600. No modeless window is left open after drawing.
  EXPECT_EQ(sim.Driver().Settings().options, 0x600u);  // the record's text, read for the pages
  EXPECT_EQ(OpenWindow(), nullptr);
}

}  // namespace
}  // namespace nvkit::nvprobe51::testing
