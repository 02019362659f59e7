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

QPushButton* OkOf(QDialog& dialog) {
  for (auto* box : dialog.findChildren<QDialogButtonBox*>())
    if (auto* ok = box->button(QDialogButtonBox::Ok)) return ok;
  return dialog.findChild<QPushButton*>("okButton");
}

QPoint CentreOf(QListWidget* list, int row) {
  return list->visualItemRect(list->item(row)).center();
}

TEST(ChipList, OffersTheListedNamesInOrderWithOkDisabledAtFirst) {
  Chip_List dialog("NVU101");
  dialog.show();
  auto* list = dialog.findChild<QListWidget*>("chipList");
  QStringList offered;
  for (int i = 0; i < list->count(); ++i) offered.push_back(list->item(i)->text());
  QStringList listed;
  for (const auto& name : usbwriter::chips::ChipNames())
    if (name.listed) listed.push_back(QString::fromLatin1(name.name.data(), name.name.size()));
  EXPECT_EQ(offered, listed);
  EXPECT_EQ(offered.size(), 31);
  EXPECT_FALSE(offered.contains("NVU133B"));
  EXPECT_FALSE(offered.contains("NVU161"));
  EXPECT_FALSE(OkOf(dialog)->isEnabled());
}

TEST(ChipList, AClickChoosesAndADoubleClickClosesWithOk) {
  Chip_List dialog("NVU101");
  dialog.show();
  auto* list = dialog.findChild<QListWidget*>("chipList");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CentreOf(list, 3));
  EXPECT_EQ(dialog.ChosenName(), list->item(3)->text());
  EXPECT_TRUE(OkOf(dialog)->isEnabled());
  // A double click as the window system delivers it: a press and release, then the second press.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CentreOf(list, 5));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CentreOf(list, 5));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.ChosenName(), list->item(5)->text());
}

TEST(ChipList, ClickOnEmptySpaceOrCancelKeepsTheEarlierChoice) {
  Chip_List dialog("NVU122");
  dialog.resize(900, 700);
  dialog.show();
  auto* list = dialog.findChild<QListWidget*>("chipList");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->viewport()->rect().bottomRight() - QPoint(2, 2));
  EXPECT_FALSE(OkOf(dialog)->isEnabled());
  dialog.reject();
  EXPECT_EQ(dialog.ChosenName(), "NVU122");
}

struct DeviceListCase {
  int devices;
  int selectAllClicks;
  int untick;  // an item to untick before OK, or -1
  int mask;
};

class DeviceList : public ::testing::TestWithParam<DeviceListCase> {};

TEST_P(DeviceList, OkGivesTheTickedDevicesAsMask) {
  const DeviceListCase& row = GetParam();
  QStringList names;
  for (int i = 0; i < row.devices; ++i) names.push_back(QString("7&2f&0&%1").arg(i));
  CDevice_List dialog(names);
  dialog.show();
  auto* list = dialog.findChild<QTreeWidget*>("deviceList");
  ASSERT_EQ(list->topLevelItemCount(), row.devices);
  EXPECT_EQ(list->headerItem()->text(0), "Device Name");
  for (int i = 0; i < row.selectAllClicks; ++i)
    QTest::mouseClick(dialog.findChild<QPushButton*>("selectAllButton"), Qt::LeftButton);
  if (row.untick >= 0) list->topLevelItem(row.untick)->setCheckState(0, Qt::Unchecked);
  QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.DeviceMask(), row.mask);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, DeviceList,
    ::testing::Values(DeviceListCase{3, 0, -1, 0b111}, DeviceListCase{3, 1, -1, 0},
                      DeviceListCase{3, 2, -1, 0b111}, DeviceListCase{3, 0, 1, 0b101},
                      DeviceListCase{10, 0, -1, 0xFF}, DeviceListCase{10, 0, 9, 0xFF}));

TEST(DeviceList, CancelGivesNoDevice) {
  CDevice_List dialog({"a", "b"});
  dialog.show();
  dialog.reject();
  EXPECT_EQ(dialog.DeviceMask(), 0);
}

class RollingCodeDialog : public ::testing::Test {
 protected:
  RollingCodeDialog() : folder_(MakeTempFolder("usbwriter-rolling")) {}
  ~RollingCodeDialog() override { std::filesystem::remove_all(folder_); }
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
  EXPECT_EQ(FieldText(dialog, "startAddress"), "0x100");
  EXPECT_EQ(FieldText(dialog, "wordLength"), "1");
  EXPECT_EQ(FieldText(dialog, "rollingValue"), "0000 0000 0000 1234");
  EXPECT_EQ(FieldText(dialog, "stepValue"), "0000 0000 0000 0001");
  QTest::mouseClick(OkOf(dialog), Qt::LeftButton);
  EXPECT_EQ(Read(path, "Count"), "1234");
  EXPECT_EQ(Read(path, "Step"), "0001");
  EXPECT_EQ(Read(path, "Address"), "0x100");
}

TEST_F(RollingCodeDialog, EightDigitWordsKeepTwiceTheDigits) {
  const std::string path = Settings("0x200", "2", "0102030405060708", "10");
  CRollingCodeDlg dialog(QString::fromStdString(path), RollingCodeMode::kEightDigitWords);
  dialog.show();
  auto* count = dialog.findChild<QLineEdit*>("rollingValue");
  EXPECT_EQ(count->maxLength(), 19);
  count->setText("0102 0304 0506 0799");
  QTest::mouseClick(OkOf(dialog), Qt::LeftButton);
  EXPECT_EQ(Read(path, "Count"), "0102030405060799");
  EXPECT_EQ(Read(path, "Word_Length"), "2");
}

TEST_F(RollingCodeDialog, CancelWritesNothing) {
  const std::string path = Settings("0x10", "2", "00000005", "1");
  CRollingCodeDlg dialog(QString::fromStdString(path), RollingCodeMode::kFourDigitWords);
  dialog.show();
  dialog.findChild<QLineEdit*>("rollingValue")->setText("9999 9999 9999 9999");
  dialog.reject();
  EXPECT_EQ(Read(path, "Count"), "00000005");
}

TEST(AboutBox, CarriesTheProgramTitleAndAnEmptyVersionLine) {
  usbwriter::gui::CAboutDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "About UsbWriter");
  EXPECT_TRUE(dialog.findChild<QLabel*>("aboutVersion")->text().isEmpty());
}

}  // namespace
}  // namespace nvkit::test
