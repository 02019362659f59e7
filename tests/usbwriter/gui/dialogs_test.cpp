// CHIP LIST, DEVICE LIST, Rolling Code and About as dialogs: their rules, driven with QTest.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "platform/ini_profile.h"
#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/gui/about_dialog.h"
#include "usbwriter/gui/chip_list_dialog.h"
#include "usbwriter/gui/device_list_dialog.h"
#include "usbwriter/gui/rolling_code_dialog.h"
#include "usbwriter/test_images.h"

namespace nvkit::test {
namespace {

using usbwriter::gui::CDevice_List;
using usbwriter::gui::Chip_List;
using usbwriter::gui::CRollingCodeDlg;
using usbwriter::gui::RollingCodeMode;

// Looks first for an OK button in any button box, then for a push button named okButton, so
// dialogs built either way are handled.
QPushButton* OkOf(QDialog& dialog) {
  for (auto* box : dialog.findChildren<QDialogButtonBox*>())
    if (auto* ok = box->button(QDialogButtonBox::Ok)) return ok;
  return dialog.findChild<QPushButton*>("okButton");
}

// Gives the row's centre in viewport coordinates, the coordinates QTest mouse events on the
// viewport use.
QPoint CentreOf(QListWidget* list, int row) {
  return list->visualItemRect(list->item(row)).center();
}

TEST(ChipList, OffersTheListedNamesInOrderWithOkDisabledAtFirst) {
  // An empty name means nothing is chosen yet, so OK starts disabled.
  Chip_List dialog("");
  dialog.show();
  auto* list = dialog.findChild<QListWidget*>("chipList");
  QStringList offered;
  for (int i = 0; i < list->count(); ++i) offered.push_back(list->item(i)->text());
  QStringList listed;
  // The expected list is every chip-table name marked listed, in table order; the count of 31 and
  // the two absent names pin down the table as well.
  for (const auto& name : usbwriter::chips::ChipNames())
    if (name.listed) listed.push_back(QString::fromLatin1(name.name.data(), name.name.size()));
  EXPECT_EQ(offered, listed);
  EXPECT_EQ(offered.size(), 31);
  EXPECT_FALSE(offered.contains("NVU133B"));
  EXPECT_FALSE(offered.contains("NVU161"));
  EXPECT_FALSE(OkOf(dialog)->isEnabled());
}

TEST(ChipList, TheChipChosenBeforeIsPreselected) {
  Chip_List dialog("NVM31x");
  dialog.show();
  auto* list = dialog.findChild<QListWidget*>("chipList");
  ASSERT_NE(list->currentItem(), nullptr);
  EXPECT_EQ(list->currentItem()->text(), "NVM31x");
  EXPECT_TRUE(OkOf(dialog)->isEnabled());
  OkOf(dialog)->click();
  EXPECT_EQ(dialog.ChosenName(), "NVM31x");
}

TEST(ChipList, AClickChoosesAndADoubleClickClosesWithOk) {
  Chip_List dialog("NVU101");
  dialog.show();
  auto* list = dialog.findChild<QListWidget*>("chipList");
  // A single click both chooses row 3 and enables OK.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CentreOf(list, 3));
  EXPECT_EQ(dialog.ChosenName(), list->item(3)->text());
  EXPECT_TRUE(OkOf(dialog)->isEnabled());
  // A double click as the window system delivers it: a press and release, then the second press.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CentreOf(list, 5));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CentreOf(list, 5));
  // The double click accepts the dialog as OK would, with the double-clicked row as the choice.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.ChosenName(), list->item(5)->text());
}

TEST(ChipList, ClickOnEmptySpaceOrCancelKeepsTheEarlierChoice) {
  Chip_List dialog("NVU122");
  // A large dialog leaves empty space below the last row, which is where the bottom-right corner
  // click lands.
  dialog.resize(900, 700);
  dialog.show();
  auto* list = dialog.findChild<QListWidget*>("chipList");
  // Clearing the selection first shows that the empty-space click selects nothing, rather than
  // that the preselection survived.
  list->clearSelection();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->viewport()->rect().bottomRight() - QPoint(2, 2));
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_EQ(dialog.ChosenName(), "NVU122");
  // Neither the empty click nor the rejection may replace the name the dialog was given.
  dialog.reject();
  EXPECT_EQ(dialog.ChosenName(), "NVU122");
}

// One row per scenario: how many devices are listed, how often Select All is clicked, which item
// to untick, and the toggle label and mask expected before OK.
struct DeviceListCase {
  int devices;
  int selectAllClicks;
  int untick;  // an item to untick before OK, or -1
  int mask;    // 0: OK is refused
  const char* toggle;  // the toggle's label before OK
};

class DeviceList : public ::testing::TestWithParam<DeviceListCase> {};

TEST_P(DeviceList, OkGivesTheTickedDevicesAsMask) {
  const DeviceListCase& row = GetParam();
  QStringList names;
  // The names are only labels; device i stands for bit 1 << i of the mask.
  for (int i = 0; i < row.devices; ++i) names.push_back(QString("7&2f&0&%1").arg(i));
  CDevice_List dialog(names);
  dialog.show();
  auto* list = dialog.findChild<QTreeWidget*>("deviceList");
  ASSERT_EQ(list->topLevelItemCount(), row.devices);
  EXPECT_EQ(list->headerItem()->text(0), "Device Name");
  auto* toggle = dialog.findChild<QPushButton*>("selectAllButton");
  for (int i = 0; i < row.selectAllClicks; ++i) QTest::mouseClick(toggle, Qt::LeftButton);
  // Unticking happens after the clicks, so the toggle label must follow single-item changes too.
  if (row.untick >= 0) list->topLevelItem(row.untick)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(toggle->text(), row.toggle);
  auto* ok = dialog.findChild<QPushButton*>("okButton");
  EXPECT_EQ(ok->isEnabled(), row.mask != 0);
  ok->click();  // even when disabled, the dialog refuses an empty choice
  EXPECT_EQ(dialog.result(), row.mask != 0 ? QDialog::Accepted : QDialog::Rejected);
  EXPECT_EQ(dialog.DeviceMask(), row.mask);
}

// Items start ticked: three devices give 0b111 and the toggle reads Clear All. One click clears
// everything (mask 0, so OK is refused), and a second click ticks all again. Unticking item 1
// leaves 0b101. With ten devices the expected mask is 0xFF, so unticking item 9 leaves the mask
// unchanged while the toggle still turns to Select All.
INSTANTIATE_TEST_SUITE_P(
    Ticks, DeviceList,
    ::testing::Values(DeviceListCase{3, 0, -1, 0b111, "Clear All"},
                      DeviceListCase{3, 1, -1, 0, "Select All"},
                      DeviceListCase{3, 2, -1, 0b111, "Clear All"},
                      DeviceListCase{3, 0, 1, 0b101, "Select All"},
                      DeviceListCase{10, 0, -1, 0xFF, "Clear All"},
                      DeviceListCase{10, 0, 9, 0xFF, "Select All"}));

TEST(DeviceList, TheNameColumnIsWideEnoughForItsText) {
  // A long name checks that the column is sized to fit its full text.
  const QString name = "1-1.4.3:1.0  serial NV-ISP-0000000000012345";
  CDevice_List dialog({name});
  dialog.show();
  auto* list = dialog.findChild<QTreeWidget*>("deviceList");
  EXPECT_GE(list->columnWidth(0), list->fontMetrics().horizontalAdvance(name));
}

TEST(DeviceList, CancelGivesNoDevice) {
  CDevice_List dialog({"a", "b"});
  dialog.show();
  // Rejecting without any change must still give mask 0, even though every item starts ticked.
  dialog.reject();
  EXPECT_EQ(dialog.DeviceMask(), 0);
}

// Each test gets its own temporary folder holding FW.INI, which is removed with the fixture.
class RollingCodeDialog : public ::testing::Test {
 protected:
  RollingCodeDialog() : folder_(MakeTempFolder("usbwriter-rolling")) {}
  ~RollingCodeDialog() override { std::filesystem::remove_all(folder_); }
  // Writes the four keys exactly as given, so a test chooses the stored form, such as decimal
  // "256" or hex "0x200".
  std::string Settings(const std::string& address, const std::string& words,
                       const std::string& count, const std::string& step) {
    const std::string path = folder_ + "/FW.INI";
    platform::IniWriteString(path, "Rolling Code", "Address", address);
    platform::IniWriteString(path, "Rolling Code", "Word_Length", words);
    platform::IniWriteString(path, "Rolling Code", "Count", count);
    platform::IniWriteString(path, "Rolling Code", "Step", step);
    return path;
  }
  static std::string Read(const std::string& path, const char* key) {
    return platform::IniReadString(path, "Rolling Code", key, "<none>");
  }
  std::string folder_;
};

QString FieldText(QDialog& dialog, const char* name) {
  return dialog.findChild<QLineEdit*>(name)->text();
}

TEST_F(RollingCodeDialog, ShowsTheValuesInFourGroupsAndKeepsTheWordsDigitsOnOk) {
  const std::string path = Settings("256", "1", "1234", "1");
  CRollingCodeDlg dialog(QString::fromStdString(path), RollingCodeMode::kFourDigitWords);
  dialog.show();
  // The decimal address 256 is shown as 0x100, and the count 1234 is padded to sixteen digits in
  // four groups of four.
  EXPECT_EQ(FieldText(dialog, "startAddress"), "0x100");
  EXPECT_EQ(FieldText(dialog, "wordLength"), "1");
  EXPECT_EQ(FieldText(dialog, "rollingValue"), "0000 0000 0000 1234");
  EXPECT_EQ(FieldText(dialog, "stepValue"), "0000 0000 0000 0001");
  QTest::mouseClick(OkOf(dialog), Qt::LeftButton);
  // OK writes the values back as whole four-digit words without the leading zero words: count 1234
  // stays "1234", step 1 becomes "0001", and address 256 is written as 0x100.
  EXPECT_EQ(Read(path, "Count"), "1234");
  EXPECT_EQ(Read(path, "Step"), "0001");
  EXPECT_EQ(Read(path, "Address"), "0x100");
}

TEST_F(RollingCodeDialog, EightDigitWordsKeepTwiceTheDigits) {
  const std::string path = Settings("0x200", "2", "0102030405060708", "10");
  CRollingCodeDlg dialog(QString::fromStdString(path), RollingCodeMode::kEightDigitWords);
  dialog.show();
  auto* count = dialog.findChild<QLineEdit*>("rollingValue");
  // 19 is sixteen hex digits plus the three blanks between groups.
  EXPECT_EQ(count->maxLength(), 19);
  count->setText("0102 0304 0506 0799");
  QTest::mouseClick(OkOf(dialog), Qt::LeftButton);
  // In eight-digit mode with word length 2, all sixteen digits are kept, including the leading
  // zero.
  EXPECT_EQ(Read(path, "Count"), "0102030405060799");
  EXPECT_EQ(Read(path, "Word_Length"), "2");
}

TEST_F(RollingCodeDialog, ShowsTheLedgerTheValuesAreKeptIn) {
  const std::string path = Settings("0x10", "2", "00000005", "1");
  // Settings does not write Ledger; it is added here to check that it is shown read-only and kept
  // unchanged on OK.
  platform::IniWriteString(path, "Rolling Code", "Ledger", "sqlite:line3.db");
  CRollingCodeDlg dialog(QString::fromStdString(path), RollingCodeMode::kFourDigitWords);
  dialog.show();
  auto* ledger = dialog.findChild<QLineEdit*>("ledger");
  EXPECT_EQ(ledger->text(), "sqlite:line3.db");
  EXPECT_TRUE(ledger->isReadOnly());
  QTest::mouseClick(OkOf(dialog), Qt::LeftButton);
  EXPECT_EQ(Read(path, "Ledger"), "sqlite:line3.db");
}

TEST_F(RollingCodeDialog, CancelWritesNothing) {
  const std::string path = Settings("0x10", "2", "00000005", "1");
  CRollingCodeDlg dialog(QString::fromStdString(path), RollingCodeMode::kFourDigitWords);
  dialog.show();
  // The edit is made and then cancelled, so the file must keep the count written before.
  dialog.findChild<QLineEdit*>("rollingValue")->setText("9999 9999 9999 9999");
  dialog.reject();
  EXPECT_EQ(Read(path, "Count"), "00000005");
}

// Each refusal names the field edited, the text typed and the start of the message expected.
struct RollingRefusal {
  const char* name;
  RollingCodeMode mode;
  const char* field;
  QString text;
  QString problem;  // the start of what the dialog says
};

class RollingCodeRefusal : public RollingCodeDialog,
                          public ::testing::WithParamInterface<RollingRefusal> {};

// A slip would restart the serial numbers: the dialog keeps the file as it was and says why.
TEST_P(RollingCodeRefusal, KeepsTheFileAndNamesTheField) {
  const RollingRefusal& row = GetParam();
  // Word length 2 in four-digit mode allows eight significant digits, which
  // CountTooLongForTwoWords exceeds by one.
  const std::string path = Settings("0x100", "2", "00001234", "1");
  CRollingCodeDlg dialog(QString::fromStdString(path), row.mode);
  dialog.show();
  dialog.findChild<QLineEdit*>(row.field)->setText(row.text);
  QTest::mouseClick(OkOf(dialog), Qt::LeftButton);
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  auto* problem = dialog.findChild<QLabel*>("problemText");
  EXPECT_TRUE(problem->isVisible());
  EXPECT_TRUE(problem->text().startsWith(row.problem)) << problem->text().toStdString();
  // All three stored values are checked, since a refusal must leave the file exactly as it was.
  EXPECT_EQ(Read(path, "Count"), "00001234");
  EXPECT_EQ(Read(path, "Step"), "1");
  EXPECT_EQ(Read(path, "Address"), "0x100");
}

INSTANTIATE_TEST_SUITE_P(
    Slips, RollingCodeRefusal,
    ::testing::Values(
        RollingRefusal{"CountNotHex", RollingCodeMode::kFourDigitWords, "rollingValue", "XYZ",
                       "Rolling Value \"XYZ\" is not hexadecimal"},
        RollingRefusal{"CountEmpty", RollingCodeMode::kFourDigitWords, "rollingValue", "",
                       "Rolling Value \"\" is not hexadecimal"},
        RollingRefusal{"StepNotHex", RollingCodeMode::kFourDigitWords, "stepValue",
                       "0000 0000 0000 00G1", "Step Value \"0000 0000 0000 00G1\" is not"},
        RollingRefusal{"CountTooLongForTwoWords", RollingCodeMode::kFourDigitWords,
                       "rollingValue", "0000 0001 2345 6789",
                       "Rolling Value 0000 0001 2345 6789 has 9 significant digits; the word "
                       "length holds 8"},
        RollingRefusal{"WordLengthZero", RollingCodeMode::kFourDigitWords, "wordLength", "0",
                       "Word Length \"0\" must be 1 to 4"},
        RollingRefusal{"WordLengthTooLongForWideWords", RollingCodeMode::kEightDigitWords,
                       "wordLength", "3", "Word Length \"3\" must be 1 to 2"},
        RollingRefusal{"AddressNotANumber", RollingCodeMode::kFourDigitWords, "startAddress",
                       "0x1G0", "Start Address \"0x1G0\" is not a number"}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(RollingCodeDialog, AfterARefusalTheCorrectedValueIsSaved) {
  const std::string path = Settings("0x100", "1", "1", "1");
  CRollingCodeDlg dialog(QString::fromStdString(path), RollingCodeMode::kFourDigitWords);
  dialog.show();
  auto* count = dialog.findChild<QLineEdit*>("rollingValue");
  // 0x10000 has five significant digits, one more than the single four-digit word allows, so this
  // OK is refused.
  count->setText("0000 0000 0001 0000");
  QTest::mouseClick(OkOf(dialog), Qt::LeftButton);
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  count->setText("0000 0000 0000 abcd");
  QTest::mouseClick(OkOf(dialog), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The accepted OK clears the problem text left by the refusal.
  EXPECT_TRUE(dialog.findChild<QLabel*>("problemText")->text().isEmpty());
  // The leading zero words are dropped and the digits keep the case in which they were typed.
  EXPECT_EQ(Read(path, "Count"), "abcd");
}

TEST(AboutBox, CarriesTheProgramTitleAndAnEmptyVersionLine) {
  usbwriter::gui::CAboutDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "About UsbWriter");
  EXPECT_TRUE(dialog.findChild<QLabel*>("aboutVersion")->text().isEmpty());
}

}  // namespace
}  // namespace nvkit::test
