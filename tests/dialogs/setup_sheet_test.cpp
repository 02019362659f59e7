// The setup sheet's widgets driven as a user drives them, on the offscreen platform: every change
// must land in the settings record the caller gets back, and nothing when the user cancels.
#include "dialogs/nvprobe/setup_sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "algorithm_folder.h"
#include "dialogs/common/number_entry.h"
#include "dialogs/nvprobe/algorithm_chooser.h"
#include "fake_setup_host.h"
#include "options/options_string.h"
#include "qt_application_test.h"

namespace nvkit::dialogs {
namespace {

using nvprobe::DriverOptions;

// Each test builds a fresh sheet over record_, drives its widgets from inside the sheet's own
// event loop and then checks record_, the fake host's boxes and its call counts.
class SetupSheetTest : public dialogs::testing::QtApplicationTest {
 protected:
  void SetUp() override {
    QtApplicationTest::SetUp();
    // If the base fixture already failed fatally there is no application to build widgets on, so
    // setup stops.
    if (HasFatalFailure()) return;
    // The sheet looks for algorithm files under the fixture folder, which the chooser tests fill
    // through folder_.Copy.
    record_.driverDirectory = folder_.DriverDirectory();
  }

  // Opens the sheet on `page`, lets `interact` work in its event loop (it ends the sheet with
  // Ok(), Cancel() or by itself), and returns what the sheet answered.
  bool Run(bool throughCapability, int page, const std::function<void()>& interact) {
    // The sheet gets record_ itself; the tests read record_ after Run to see what Ok or Apply
    // wrote back.
    sheet_ = std::make_unique<SetupSheet>(record_, host_, host_.boxes, throughCapability);
    sheet_->ShowPage(page);
    // A zero-delay timer fires only once Run has entered the sheet's event loop, so the widgets
    // exist and are shown when interact runs.
    QTimer::singleShot(0, [this, interact] {
      interact();
      // An ASSERT failing inside interact returns from the lambda before Ok or Cancel; rejecting
      // then lets Run return instead of blocking the test.
      if (sheet_->Window().isVisible()) sheet_->Window().reject();  // never leave it waiting
    });
    return sheet_->Run();
  }

  template <typename Widget>
  Widget* Find(const char* name) {
    auto* widget = sheet_->Window().findChild<Widget*>(name);
    // EXPECT rather than ASSERT, since Find returns a value; the message names the missing child's
    // object name.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  void Press(QDialogButtonBox::StandardButton which) {
    sheet_->Window().Buttons()->button(which)->click();
  }
  void Ok() { Press(QDialogButtonBox::Ok); }
  void Cancel() { Press(QDialogButtonBox::Cancel); }
  // Types `text` into a field and leaves it as the user does, by Return.
  static void Type(QLineEdit* field, const QString& text) {
    // Focus and select-all make the typed keys replace the field's old text, and Return is what
    // ends the edit.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }

  test::AlgorithmFolder folder_;
  test::FakeSetupHost host_;
  DriverOptions record_;
  std::unique_ptr<SetupSheet> sheet_;
};

TEST_F(SetupSheetTest, EachDebugCheckBoxTogglesItsBit) {
  const std::pair<const char*, uint32_t> boxes[] = {
      {"cacheCode", nvprobe::kCacheCode},
      {"cacheMemory", nvprobe::kCacheMemory},
      {"verifyDownload", nvprobe::kVerifyDownload},
      {"downloadToFlash", nvprobe::kDownloadToFlash},
      {"resetAfterConnect", nvprobe::kResetAfterConnect},
      {"swj", nvprobe::kSwjSwitching},
      {"stopAfterBootloader", nvprobe::kStopAfterBootloader}};
  for (const auto& [name, bit] : boxes) {
    // Each box starts from the default record, so the XOR checks one toggle of that box's bit,
    // whichever value the default has.
    record_ = DriverOptions{};
    const uint32_t before = record_.debugOptions;
    EXPECT_TRUE(Run(true, 0, [&, name = name] {
      Find<QCheckBox>(name)->click();
      Ok();
    }));
    EXPECT_EQ(record_.debugOptions, before ^ bit) << name;
    // The same bit must survive writing the record to options text and parsing it back.
    EXPECT_EQ(nvprobe::ParseOptions("", nvprobe::WriteOptions(record_), nullptr).debugOptions,
              before ^ bit)
        << name;
  }
}

TEST_F(SetupSheetTest, DropListsSetConnectResetAndClock) {
  EXPECT_TRUE(Run(true, 0, [&] {
    Find<QComboBox>("connect")->setCurrentIndex(2);
    Find<QComboBox>("reset")->setCurrentIndex(3);
    QComboBox* clock = Find<QComboBox>("maxClock");
    // The count is checked first because findText returns -1 for a missing entry, which would
    // clear the selection instead of failing here.
    ASSERT_EQ(clock->count(), 6);
    clock->setCurrentIndex(clock->findText("100kHz"));
    Ok();
  }));
  // Connect index 2 and reset index 3 are expected to land as 0x800 and 0x300 inside their masks,
  // and "100kHz" as maxClock 3.
  EXPECT_EQ(record_.debugOptions & nvprobe::kConnectModeMask, 0x800u);
  EXPECT_EQ(record_.debugOptions & nvprobe::kResetMethodMask, 0x300u);
  EXPECT_EQ(record_.maxClock, 3u);
}

TEST_F(SetupSheetTest, CancelKeepsTheRecordAndApplyKeepsWhatWasApplied) {
  const DriverOptions before = record_;
  // The sheet opens on page 1, yet the click on the page-0 box cacheCode still counts as a change
  // that Cancel must drop.
  EXPECT_FALSE(Run(true, 1, [&] {
    Find<QCheckBox>("cacheCode")->click();
    Find<QRadioButton>("Do not Erase")->click();
    Find<QComboBox>("maxClock")->setCurrentIndex(5);
    Cancel();
  }));
  // Records are compared through their options text, which covers every field that text carries.
  EXPECT_EQ(nvprobe::WriteOptions(record_), nvprobe::WriteOptions(before));

  EXPECT_TRUE(Run(true, 0, [&] {
    QPushButton* apply = sheet_->Window().Buttons()->button(QDialogButtonBox::Apply);
    // Apply stays disabled until a widget changes, and Run reports true after a Cancel once Apply
    // has been pressed.
    EXPECT_FALSE(apply->isEnabled());
    Find<QCheckBox>("cacheCode")->click();
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    Find<QCheckBox>("cacheMemory")->click();  // after Apply: dropped by Cancel
    Cancel();
  }));
  // Only the applied click survives, and the expected mask shows the default record has kCacheCode
  // set, so the click clears it.
  EXPECT_EQ(record_.debugOptions, before.debugOptions & ~nvprobe::kCacheCode);
}

TEST_F(SetupSheetTest, ApplyWaitsForAChangeAndTheAdapterFieldsAreReadOnly) {
  EXPECT_FALSE(Run(true, 0, [&] {
    QPushButton* apply = sheet_->Window().Buttons()->button(QDialogButtonBox::Apply);
    // Switching pages back and forth must not count as a change.
    sheet_->ShowPage(1);
    sheet_->ShowPage(0);
    EXPECT_FALSE(apply->isEnabled());
    for (const char* name : {"serialNumber", "hwVersion", "firmwareVersion"})
      EXPECT_TRUE(Find<QLineEdit>(name)->isReadOnly()) << name;
    Cancel();
  }));
}

TEST_F(SetupSheetTest, DebugPageShowsTheAdapterAndTheDetectedDevice) {
  // The fake adapter's IDCODE is set before the sheet opens, because detection happens while
  // opening.
  host_.adapter.idCode = 0x2BA01477;
  EXPECT_FALSE(Run(true, 0, [&] {
    EXPECT_EQ(Find<QLineEdit>("serialNumber")->text(), "NVP-0042");
    EXPECT_EQ(Find<QLineEdit>("hwVersion")->text(), "V3");
    EXPECT_EQ(Find<QLineEdit>("firmwareVersion")->text(), "V12.34");
    QTreeWidget* devices = Find<QTreeWidget>("devices");
    ASSERT_EQ(devices->topLevelItemCount(), 1);
    EXPECT_EQ(devices->topLevelItem(0)->text(0), "0x2BA01477");
    EXPECT_EQ(devices->topLevelItem(0)->text(1), "ARM CoreSight SW-DP");
    EXPECT_EQ(devices->headerItem()->text(0), "IDCODE");
    // With automatic detection the chain is shown but not editable; SWD shows the SWDIO label,
    // hides the TDI one and disables manual mode.
    EXPECT_FALSE(devices->isEnabled());
    EXPECT_EQ(Find<QLabel>("dataLine")->text(), "SWDIO");
    EXPECT_FALSE(Find<QLabel>("tdi")->isVisible());
    EXPECT_FALSE(Find<QRadioButton>("manual")->isEnabled());
    Cancel();
  }));
  // Opening with throughCapability true identified the adapter exactly once.
  EXPECT_EQ(host_.identifications, 1);
}

TEST_F(SetupSheetTest, DuringASessionOnlyTheDebugPageAndNoDetection) {
  // Without the capability flag the sheet has a single page, so the requested page 1 does not
  // exist, and no identification happens.
  EXPECT_FALSE(Run(false, 1, [&] {
    EXPECT_EQ(sheet_->Window().PageCount(), 1);
    EXPECT_EQ(sheet_->Window().windowTitle(), "NV-Probe Setup");
    Cancel();
  }));
  EXPECT_EQ(host_.identifications, 0);
  EXPECT_FALSE(Run(true, 1, [&] {
    EXPECT_EQ(sheet_->Window().findChild<QTabWidget*>()->currentIndex(), 1);
    EXPECT_EQ(sheet_->Window().findChild<QTabWidget*>()->tabText(1), "Flash Download");
    Cancel();
  }));
}

TEST_F(SetupSheetTest, ManualJtagChainIsEditedThroughTheFields) {
  // Clearing kSwPort and setting kManualChain opens the sheet on a JTAG chain typed in by hand,
  // which enables the tree and adds its third column.
  record_.debugOptions = (record_.debugOptions & ~nvprobe::kSwPort) | nvprobe::kManualChain;
  EXPECT_TRUE(Run(true, 0, [&] {
    QTreeWidget* devices = Find<QTreeWidget>("devices");
    EXPECT_TRUE(devices->isEnabled());
    EXPECT_EQ(devices->columnCount(), 3);
    EXPECT_TRUE(Find<QLabel>("tdi")->isVisible());
    auto add = [&](const char* id, const char* name, const char* ir) {
      Find<QLineEdit>("idCode")->setText(id);
      Find<QLineEdit>("deviceName")->setText(name);
      Find<QLineEdit>("irLength")->setText(ir);
      Find<QPushButton>("add")->click();
    };
    add("0x0BA00477", "ARM CoreSight JTAG-DP", "4");
    add("0x12345678", "FPGA", "20");
    // An IR length of 21 is refused with an "Invalid entry" box and adds no row, while 20 is
    // accepted.
    add("0x12345678", "Too long IR", "21");  // refused with the box
    ASSERT_EQ(devices->topLevelItemCount(), 2);
    EXPECT_EQ(devices->topLevelItem(1)->text(2), "20");
    ASSERT_EQ(host_.Captions(), std::vector<std::string>{"Invalid entry"});

    // Selecting a row copies it back into the fields; on the last row Up is enabled and Down
    // disabled.
    devices->setCurrentItem(devices->topLevelItem(1));
    EXPECT_EQ(Find<QLineEdit>("idCode")->text(), "0x12345678");
    EXPECT_TRUE(Find<QPushButton>("up")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("down")->isEnabled());
    Find<QPushButton>("up")->click();
    EXPECT_EQ(devices->topLevelItem(0)->text(1), "FPGA");
    devices->setCurrentItem(devices->topLevelItem(1));
    // After the move, row 1 holds the JTAG-DP entry, so deleting it leaves only FPGA for Ok to
    // store.
    Find<QPushButton>("delete")->click();
    ASSERT_EQ(devices->topLevelItemCount(), 1);
    Ok();
  }));
  ASSERT_EQ(record_.deviceCount, 1u);
  EXPECT_EQ(record_.devices[0].name, "FPGA");
  EXPECT_EQ(record_.devices[0].irLength, 20u);
}

TEST_F(SetupSheetTest, DownloadFunctionControlsSetTheFlashBits) {
  struct Case {
    const char* radio;
    std::vector<const char*> checks;
    uint32_t flashOptions;
  };
  // Every case starts from flashOptions 7 and applies one radio plus the listed boxes, each click
  // toggling its bit, e.g. Erase Sectors with Program clicked gives 0x05.
  const Case cases[] = {{"Erase Full Chip", {}, 0x17},
                        {"Erase Sectors", {"Program"}, 0x05},
                        {"Do not Erase", {"Verify", "Reset and Run"}, 0x0A}};
  for (const Case& c : cases) {
    record_.flashOptions = 7;  // erase sectors, program, verify
    EXPECT_TRUE(Run(true, 1, [&] {
      Find<QRadioButton>(c.radio)->click();
      for (const char* check : c.checks) Find<QCheckBox>(check)->click();
      Ok();
    }));
    EXPECT_EQ(record_.flashOptions, c.flashOptions) << c.radio;
  }
}

TEST_F(SetupSheetTest, RamFieldsRefuseWhatIsNotANumberOrNotAligned) {
  struct Case {
    const char* field;
    const char* input;
    const char* shown;
    const char* box;  // nullptr: accepted without a box
  };
  // A refused entry keeps the shown text and the record at the defaults 0x2000 and 0x20000000.
  // Decimal input is accepted: 2048 shows as 0x0800 and 536871936 as 0x20000400. Size 0x12000 is
  // refused as not a number, being past what the four-digit hex field holds, and 0 counts as not
  // aligned.
  const Case cases[] = {
      {"ramSize", "0x1002", "0x2000", nvprobe::kNotAlignedText},
      {"ramSize", "0", "0x2000", nvprobe::kNotAlignedText},
      {"ramSize", "junk", "0x2000", kInvalidNumberText},
      {"ramSize", "2048", "0x0800", nullptr},
      {"ramStart", "0x20000002", "0x20000000", nvprobe::kNotAlignedText},
      {"ramStart", "536871936", "0x20000400", nullptr},
      {"ramStart", "0x2000000Z", "0x20000000", kInvalidNumberText},
      {"ramStart", "0xFFFFFFFFFF", "0x20000000", kInvalidNumberText},
      {"ramSize", "0x12000", "0x2000", kInvalidNumberText},
  };
  for (const Case& c : cases) {
    record_ = DriverOptions{};
    record_.driverDirectory = folder_.DriverDirectory();
    // Boxes from an earlier case are cleared, so each case sees only its own.
    host_.boxes.Clear();
    EXPECT_TRUE(Run(true, 1, [&] {
      auto* field = Find<QLineEdit>(c.field);
      Type(field, c.input);
      EXPECT_EQ(field->text(), c.shown) << c.input;
      Ok();
    }));
    const auto boxes = host_.boxes.Boxes();
    if (c.box == nullptr) {
      EXPECT_TRUE(boxes.empty()) << c.input;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.input;
      EXPECT_EQ(boxes[0].text, c.box);
      EXPECT_EQ(boxes[0].caption, "Invalid number");
    }
    // The record is formatted the same way as the field, so both must show the same text.
    const std::string kept = std::string(c.field) == "ramSize"
                                 ? FormatNumberField(NumberFieldKind::kHex16, record_.algoRamSize)
                                 : FormatNumberField(NumberFieldKind::kHex32, record_.algoRamStart);
    EXPECT_EQ(kept, c.shown) << c.input;
  }
}

// Picks row `row` in the chooser that is open now and ends it with "Add".
void ChooseInOpenChooser(int row, std::string& pathShown) {
  // The chooser is modal and opened from inside a button click, so it is reached as the active
  // modal widget.
  auto* chooser = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->windowTitle(), "Add Flash Programming Algorithm");
  auto* add = chooser->findChild<QPushButton*>("add");
  // Add stays disabled until a candidate is selected; the path field is read after selecting, just
  // before Add closes the chooser.
  EXPECT_FALSE(add->isEnabled());
  auto* candidates = chooser->findChild<QTreeWidget*>("candidates");
  candidates->setCurrentItem(candidates->topLevelItem(row));
  pathShown = chooser->findChild<QLineEdit*>("path")->text().toStdString();
  add->click();
}

TEST_F(SetupSheetTest, AddingFromTheChooserFillsTheTableAndTheRowFields) {
  folder_.Copy(NVKIT_FIXTURE_ALGO, "NVM128.flm");
  folder_.Copy(NVKIT_FIXTURE_ALGO_BIG_ENDIAN, "NVM128BE.flm");
  std::string pathShown;
  EXPECT_TRUE(Run(true, 1, [&] {
    QTreeWidget* algorithms = Find<QTreeWidget>("algorithms");
    EXPECT_EQ(algorithms->topLevelItemCount(), 0);
    EXPECT_FALSE(Find<QLineEdit>("entryStart")->isEnabled());
    // The click blocks in the chooser's own event loop, so the choice is queued on a timer to run
    // inside that loop.
    QTimer::singleShot(0, [&] { ChooseInOpenChooser(1, pathShown); });
    Find<QPushButton>("addAlgorithm")->click();
    ASSERT_EQ(algorithms->topLevelItemCount(), 1);
    QTreeWidgetItem* row = algorithms->topLevelItem(0);
    EXPECT_TRUE(row->isSelected());
    // Adding selects the new row and fills the row fields; the range column runs from start to
    // start+size-1, 0 to 0x1FFFF for the 128 KiB size.
    EXPECT_EQ(row->text(0), "NV Kit simulated flash 128 KiB");
    EXPECT_EQ(row->text(2), "128k");
    EXPECT_EQ(row->text(3), "00000000H - 0001FFFFH");
    EXPECT_EQ(Find<QLineEdit>("entrySize")->text(), "0x00020000");
    Type(Find<QLineEdit>("entryStart"), "0x08000000");
    // Typing a new start moves the whole range: 0x08000000 plus 0x20000 minus 1 gives 0x0801FFFF.
    EXPECT_EQ(row->text(3), "08000000H - 0801FFFFH");
    Ok();
  }));
  // Row 1 held the big-endian copy, whose path the chooser showed with an "expanded:" prefix; the
  // record keeps only the name without the .flm extension.
  EXPECT_EQ(pathShown, "expanded:" + folder_.FlashPath("NVM128BE.flm"));
  ASSERT_EQ(record_.algoCount, 1u);
  EXPECT_EQ(record_.algorithms[0].fileName, "NVM128BE");
  EXPECT_EQ(record_.algorithms[0].start, 0x08000000u);
  const DriverOptions reread = nvprobe::ParseOptions("", nvprobe::WriteOptions(record_), nullptr);
  EXPECT_EQ(reread.algorithms[0].fileName, "NVM128BE");
  EXPECT_EQ(reread.algorithms[0].start, 0x08000000u);
}

TEST_F(SetupSheetTest, RemovingSelectedRowsEnablesAddAgain) {
  folder_.Copy(NVKIT_FIXTURE_ALGO, "NVM128.flm");
  // The table is filled to kMaxAlgorithms, ten rows here, so Add starts disabled.
  for (std::size_t i = 0; i < nvprobe::kMaxAlgorithms; ++i) {
    record_.algorithms[i].fileName = "NVM128";
    record_.algorithms[i].size = 0x20000;
  }
  record_.algoCount = nvprobe::kMaxAlgorithms;
  EXPECT_TRUE(Run(true, 1, [&] {
    QTreeWidget* algorithms = Find<QTreeWidget>("algorithms");
    ASSERT_EQ(algorithms->topLevelItemCount(), 10);
    EXPECT_FALSE(Find<QPushButton>("addAlgorithm")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("removeAlgorithm")->isEnabled());
    algorithms->topLevelItem(2)->setSelected(true);
    EXPECT_TRUE(Find<QPushButton>("removeAlgorithm")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>("entrySize")->text(), "0x00020000");
    // Both selected rows go in one Remove, leaving 8, after which Add is enabled again and Remove
    // waits for a new selection.
    algorithms->topLevelItem(5)->setSelected(true);
    Find<QPushButton>("removeAlgorithm")->click();
    EXPECT_EQ(algorithms->topLevelItemCount(), 8);
    EXPECT_TRUE(Find<QPushButton>("addAlgorithm")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("removeAlgorithm")->isEnabled());
    Ok();
  }));
  EXPECT_EQ(record_.algoCount, 8u);
}

TEST_F(SetupSheetTest, ChooserNamesTheUnusableFileAndStillOffersTheRest) {
  folder_.Copy(NVKIT_FIXTURE_ALGO, "NVM128.flm");
  // A file of 64 identical bytes is not a usable algorithm; the chooser still lists the good file
  // and names the bad one in the skipped label.
  folder_.Write("NVMbroken.flm", std::string(64, '\x7f'));
  nvprobe::AlgorithmChooserRules rules(host_, record_);
  AlgorithmChooser chooser(rules);
  auto* candidates = chooser.findChild<QTreeWidget*>("candidates");
  ASSERT_EQ(candidates->topLevelItemCount(), 1);
  EXPECT_EQ(candidates->topLevelItem(0)->text(3), "MDK Core");
  auto* skipped = chooser.findChild<QLabel*>("skipped");
  ASSERT_NE(skipped, nullptr);
  EXPECT_TRUE(skipped->text().startsWith("NVMbroken.flm: not usable"))
      << skipped->text().toStdString();
}

}  // namespace
}  // namespace nvkit::dialogs
