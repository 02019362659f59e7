// The UsbWriter window driven as a user would: choosing chips and files, password errors, Start
// with one device and with several, successful and failing runs against simulated chips.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "platform/ini_profile.h"
#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/gui/gui_bench.h"
#include "usbwriter/gui/screenshots.h"
#include "usbwriter/test_images.h"
#include "usbwriter/workflow/ui_flags.h"

namespace nvkit::test {
namespace {

using usbwriter::workflow::kInitialUiFlags;
using usbwriter::workflow::kStartEnabled;
// The 69-hyphen line that ends a run and a failed device search, as the assertions on the last log
// lines show.
const QString kSeparator(69, '-');

// A widget that cannot be found counts as disabled.
bool Enabled(GuiBench& bench, const char* name) {
  auto* widget = bench.Window().findChild<QWidget*>(name);
  return widget != nullptr && widget->isEnabled();
}

// A whole-line match: a line that merely contains the text does not count.
bool Contains(const QStringList& lines, const QString& line) {
  return lines.contains(line);
}

// A freshly opened window has only Load File and the identifier fields usable, and shows its idle
// texts in the panes.
TEST(MainWindow, StartsIdleWithLoadFileAndTheIdentifiersEnabled) {
  GuiBench bench;
  auto& window = bench.Open();
  EXPECT_EQ(window.windowTitle(), "UsbWriter");
  EXPECT_EQ(window.UiFlags(), kInitialUiFlags);
  EXPECT_FALSE(Enabled(bench, "startButton"));
  EXPECT_TRUE(Enabled(bench, "loadFileButton"));
  EXPECT_TRUE(Enabled(bench, "passwordField"));
  EXPECT_TRUE(Enabled(bench, "vidField"));
  EXPECT_FALSE(Enabled(bench, "rollingCodeCheck"));
  EXPECT_FALSE(Enabled(bench, "setRollingCodeButton"));
  EXPECT_EQ(bench.Text("statusText"), "ISP Program");
  EXPECT_EQ(bench.Text("pathPane"), "None");
  EXPECT_EQ(bench.Text("connectionPane"), "Not Connected");
  EXPECT_EQ(bench.Find<QLineEdit>("vidField")->text(),
            QString("%1").arg(usbwriter::chips::kMakerVendorId, 4, 16, QChar('0')).toUpper());
  EXPECT_TRUE(bench.Find<QLineEdit>("pidField")->text().isEmpty());
  EXPECT_EQ(bench.Find<QLineEdit>("passwordField")->text(), "90319031");
  EXPECT_TRUE(bench.Find<QRadioButton>("cs0")->isChecked());
  // The code security radios stay disabled until a hex or bin image is loaded; the LoadFile rows
  // show cs1 enabled only for those formats.
  for (const char* cs : {"cs0", "cs1", "cs2", "cs3"}) EXPECT_FALSE(Enabled(bench, cs)) << cs;
  EXPECT_TRUE(bench.Find<QRadioButton>("cs3")->isHidden());
  EXPECT_TRUE(bench.Find<QLabel>("chipNameLabel")->isHidden());
  EXPECT_TRUE(bench.Find<QPushButton>("testButton")->isHidden());
}

// The hidden controls keep their behaviour for whoever reaches them (a script, a future layout).
TEST(MainWindow, HiddenTestButtonReportsWhetherTheVidPidDeviceOpens) {
  GuiBench bench;
  bench.Open();
  // With the PID set, the only thing missing on the first click is a device on the bus.
  bench.Type("pidField", ProductIdText("NVU101"));
  auto* test = bench.Find<QPushButton>("testButton");
  test->click();
  EXPECT_EQ(bench.Window().LogLines().back(), "Can't Find USB HID Device...");
  ASSERT_EQ(bench.Boxes().Boxes().size(), 1u);
  EXPECT_EQ(bench.Boxes().Boxes().front().text, "Can't Find USB HID Device!!");
  EXPECT_EQ(bench.Boxes().Boxes().front().caption, "Error");

  // The chip is added after the window opened, so each click looks at the bus again; success logs
  // the open, and no second box appears.
  bench.Bus().AddChip("NVU101");
  test->click();
  EXPECT_EQ(bench.Window().LogLines().back(), "Open USB HID Device...");
  EXPECT_EQ(bench.Boxes().Boxes().size(), 1u);
}

// The ISP radio replaces the VID with the maker's id and the PID with 7300 and clears
// kVidPidEnabled; the customer radio restores the flags but keeps the PID text.
TEST(MainWindow, HiddenDeviceRadiosSwitchTheIdentifierFields) {
  using usbwriter::workflow::kVidPidEnabled;
  GuiBench bench;
  bench.Open();
  bench.Type("vidField", "1234");
  bench.Find<QRadioButton>("ispDeviceRadio")->click();
  EXPECT_EQ(bench.Find<QLineEdit>("vidField")->text(),
            QString("%1").arg(usbwriter::chips::kMakerVendorId, 4, 16, QChar('0')).toUpper());
  EXPECT_EQ(bench.Find<QLineEdit>("pidField")->text(), "7300");
  EXPECT_EQ(bench.Window().UiFlags(), kInitialUiFlags & ~kVidPidEnabled);
  EXPECT_FALSE(Enabled(bench, "vidField"));
  EXPECT_FALSE(Enabled(bench, "pidField"));

  bench.Find<QRadioButton>("customerDeviceRadio")->click();
  EXPECT_EQ(bench.Window().UiFlags(), kInitialUiFlags);
  EXPECT_TRUE(Enabled(bench, "vidField"));
  EXPECT_EQ(bench.Find<QLineEdit>("pidField")->text(), "7300");  // kept, now editable
}

// Clicking the hidden encryption check changes no flag, logs nothing and shows no box.
TEST(MainWindow, HiddenEncryptionCheckHasNoEffect) {
  GuiBench bench;
  bench.Open();
  auto* encryption = bench.Find<QCheckBox>("encryptionCheck");
  ASSERT_NE(encryption, nullptr);
  EXPECT_TRUE(encryption->isHidden());
  encryption->click();
  EXPECT_EQ(bench.Window().UiFlags(), kInitialUiFlags);
  EXPECT_TRUE(bench.Window().LogLines().isEmpty());
  EXPECT_TRUE(bench.Boxes().Boxes().empty());
}

// One load scenario: the checksum line the log must contain, and whether the password field is
// shown and cs1 is enabled after loading.
struct LoadCase {
  std::string model;
  std::string format;
  QString firstLine;
  bool passwordShown;
  bool codeSecurityEnabled;
};

class LoadFile : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFile, EnablesStartAndLogsTheChecksum) {
  const LoadCase& row = GetParam();
  GuiBench bench;
  bench.Open();
  const QString path = bench.WriteImage(row.model, row.format);
  bench.Load(QString::fromStdString(row.model), path);
  EXPECT_TRUE(Enabled(bench, "startButton")) << bench.Window().LogLines().join("\n").toStdString();
  EXPECT_EQ(bench.Text("pathPane"), path);
  const QStringList lines = bench.Window().LogLines();
  // The checksum line is not at a fixed position in the log, so any line may match.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
    return line.startsWith(row.firstLine);
  })) << lines.join("\n").toStdString();
  // The password field is shown only for the nvf rows, and cs1 is enabled only for the hex and bin
  // rows.
  EXPECT_EQ(!bench.Find<QLineEdit>("passwordField")->isHidden(), row.passwordShown);
  EXPECT_EQ(Enabled(bench, "cs1"), row.codeSecurityEnabled);
  EXPECT_TRUE(bench.Boxes().Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LoadFile,
    ::testing::Values(LoadCase{"NVU101", "nvf", "NVF Check Sum : ", true, false},
                      LoadCase{"NVU120C", "nvf", "NVF Check Sum : ", true, false},
                      LoadCase{"NVM31x", "hex", "HEX File Check Sum : ", false, true},
                      LoadCase{"NVM32x", "bin", "Bin File Check Sum : ", false, true}),
    [](const ::testing::TestParamInfo<LoadCase>& named) {
      // Names the instance after model and format, for example "NVU101_nvf".
      return named.param.model + "_" + named.param.format;
    });

// The empty chip answer cancels CHIP LIST; the queued file answer remains, which proves the file
// dialog never opened, and the flags and log are untouched.
TEST(MainWindow, CancelledChipListLeavesLoadFileWithoutEffect) {
  GuiBench bench;
  bench.Open();
  bench.chipAnswers.push_back(QString());
  bench.fileAnswers.push_back(bench.WriteImage("NVU101", "nvf"));
  bench.Click("loadFileButton");
  EXPECT_EQ(bench.Window().UiFlags(), kInitialUiFlags);
  EXPECT_EQ(bench.fileAnswers.size(), 1u);  // no file dialog
  EXPECT_TRUE(bench.Window().LogLines().isEmpty());
}

// The refused second load also drops the image the first load accepted: the path returns to None
// and Start is disabled again; seed 2 makes the second file differ from the first.
TEST(MainWindow, AnNvfOfAnotherChipIsRefusedAndStartStaysDisabled) {
  GuiBench bench;
  bench.Open();
  bench.Load("NVU101", bench.WriteImage("NVU101", "nvf"));
  bench.Load("NVU121", bench.WriteImage("NVU101", "nvf", 2));
  ASSERT_EQ(bench.BoxTexts().size(), 1u);
  EXPECT_TRUE(bench.BoxTexts().front().starts_with("Not a valid NVF file!!"));
  EXPECT_FALSE(Enabled(bench, "startButton"));
  EXPECT_EQ(bench.Text("pathPane"), "None");
}

struct PasswordCase {
  QString text;
  std::string problem;
  std::string model;
};

class PasswordCheck : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordCheck, ShowsTheProblemAndEndsStartBeforeAnyDevice) {
  const PasswordCase& row = GetParam();
  GuiBench bench;
  bench.Bus().AddChip(row.model);
  bench.Open();
  // Chips of the 32-bit type get a bin image, the others an nvf.
  bench.Load(
      QString::fromStdString(row.model),
      bench.WriteImage(
          row.model,
          usbwriter::chips::Is32BitType(usbwriter::chips::ChipTypeOf(row.model)) ? "bin" : "nvf"));
  bench.Type("pidField", ProductIdText(row.model));
  // The field may be hidden (32-bit chips), yet Start still checks it.
  bench.Find<QLineEdit>("passwordField")->setText(row.text);
  // The flags are recorded to show that a refused Start leaves the window's state exactly as it
  // was.
  const uint8_t flags = bench.Window().UiFlags();
  bench.Click("startButton");
  EXPECT_FALSE(bench.Window().RunActive());
  // Each refusal shows two boxes: the specific problem first, then the general format error.
  EXPECT_EQ(bench.BoxTexts(), (std::vector<std::string>{row.problem, "Wrong Password Format!!"}));
  EXPECT_EQ(bench.Window().LogLines().back(), "Password Format Error!!");
  EXPECT_FALSE(Contains(bench.Window().LogLines(), "Open USB HID Device..."));
  EXPECT_EQ(bench.Window().UiFlags(), flags);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PasswordCheck,
    ::testing::Values(PasswordCase{"", "Password should be entered!!", "NVU101"},
                      PasswordCase{"1234567", "Password should be 8 characters!!", "NVU101"},
                      PasswordCase{"1234a678", "Only 0 ~ 9 can be filled!!", "NVU101"},
                      PasswordCase{"9031", "Password should be 8 characters!!", "NVM31x"}));

// With the PID cleared, Start opens no device; the box gives CRLF-separated hints, the log ends
// with the search message and the separator, and Start stays enabled.
TEST(MainWindow, AnEmptyPidFieldFindsNoDevice) {
  GuiBench bench;
  bench.Bus().AddChip("NVU101");
  bench.Open();
  bench.Load("NVU101", bench.WriteImage("NVU101", "nvf"));
  bench.Find<QLineEdit>("pidField")->clear();
  bench.Click("startButton");
  EXPECT_FALSE(bench.Window().RunActive());
  EXPECT_EQ(bench.BoxTexts(),
            std::vector<std::string>{"Can't Find USB HID Device!!\r\n(1) Check USB HID Device "
                                     "Connect.\r\n(2) Check VID/PID Number."});
  const QStringList lines = bench.Window().LogLines();
  EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"Can't Find USB HID Device...", kSeparator}));
  EXPECT_TRUE(Enabled(bench, "startButton"));
  EXPECT_EQ(bench.Text("connectionPane"), "Not Connected");
}

TEST(MainWindow, ASuccessfulRunDisablesEverythingThenRestoresTheControls) {
  GuiBench bench;
  // A reference to the simulated chip is kept so its memory can be read after the run.
  sim::IspChip& chip = bench.Bus().AddChip("NVU101");
  bench.Open();
  const QString path = bench.WriteImage("NVU101", "nvf");
  bench.Load("NVU101", path);
  bench.Type("pidField", "7300");

  // The spy is attached before the click so that it cannot miss the signal that ends the run.
  QSignalSpy finished(&bench.Window(), &usbwriter::gui::CNVU100_ISPDlg::runFinished);
  bench.Click("startButton");
  ASSERT_TRUE(bench.Window().RunActive()) << ::testing::PrintToString(bench.BoxTexts());
  // While the worker runs, nothing can start another run.
  EXPECT_EQ(bench.Window().UiFlags(), 0);
  for (const char* control : {"startButton", "loadFileButton", "passwordField", "vidField"})
    EXPECT_FALSE(Enabled(bench, control)) << control;
  EXPECT_EQ(bench.Text("connectionPane"), "USB Device Connected");
  // Waits up to 120 seconds; the first argument of the first emission is the run's success.
  ASSERT_TRUE(finished.wait(120000));
  EXPECT_TRUE(finished.front().front().toBool());

  const QStringList lines = bench.Window().LogLines();
  EXPECT_TRUE(Contains(lines, "Open USB HID Device...")) << lines.join("\n").toStdString();
  EXPECT_TRUE(Contains(lines, "Data Verify OK!!")) << lines.join("\n").toStdString();
  // The log ends with four lines: the total time, the summary, one line per device, and the
  // separator.
  EXPECT_TRUE(lines[lines.size() - 4].startsWith("Total Time = "));
  EXPECT_EQ(lines.mid(lines.size() - 3),
            (QStringList{"1 of 1 programmed and verified",
                         "No. 001 (isp-0  serial ISP000001): programmed and verified", kSeparator}));
  EXPECT_EQ(bench.Text("summaryPane"), "1 of 1 programmed and verified");
  // After a run the initial flags return with Start still enabled, because the image stays loaded.
  EXPECT_EQ(bench.Window().UiFlags(), kInitialUiFlags | kStartEnabled);
  EXPECT_TRUE(Enabled(bench, "startButton"));
  EXPECT_TRUE(Enabled(bench, "loadFileButton"));
  EXPECT_EQ(bench.Text("statusText"), "ISP Program");
  EXPECT_EQ(bench.Text("connectionPane"), "Not Connected");
  EXPECT_EQ(bench.Find<QProgressBar>("progressBar")->value(), 100);
  EXPECT_TRUE(bench.Boxes().Boxes().empty()) << ::testing::PrintToString(bench.BoxTexts());
  const std::vector<uint8_t> image = ImageFor("NVU101", 0);
  const std::vector<uint8_t> memory = chip.ImageOut();
  const auto& variant = usbwriter::chips::VariantRecordOf(0);
  // Only the first checksumLength bytes of the variant record at index 0 are compared between the
  // expected image and the chip's memory.
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + variant.checksumLength, memory.begin()));
}

TEST(MainWindow, AFailingRunReportsAndStillRestoresTheControls) {
  GuiBench bench;
  // The chip's password is set to 11111111, which differs from the field's default 90319031, and
  // the run is expected to fail.
  bench.Bus().AddChip("NVU101", [](sim::IspChipConfig& config) {
    config.password = *sim::PackPasswordDigits("11111111");
  });
  bench.Open();
  bench.Load("NVU101", bench.WriteImage("NVU101", "nvf"));
  bench.Type("pidField", "7300");
  EXPECT_FALSE(bench.StartAndWait());
  const QStringList lines = bench.Window().LogLines();
  EXPECT_FALSE(Contains(lines, "Data Verify OK!!"));
  EXPECT_FALSE(bench.Boxes().Boxes().empty()) << lines.join("\n").toStdString();
  EXPECT_EQ(lines.back(), kSeparator);
  EXPECT_TRUE(Enabled(bench, "startButton"));
  EXPECT_TRUE(Enabled(bench, "loadFileButton"));
  EXPECT_EQ(bench.Text("connectionPane"), "Not Connected");
}

TEST(MainWindow, SeveralDevicesAskDeviceListAndProgramTheTickedOnes) {
  GuiBench bench;
  std::vector<sim::IspChip*> chips;
  for (int i = 0; i < 3; ++i) chips.push_back(&bench.Bus().AddChip("NVM31x"));
  bench.Open();
  bench.Load("NVM31x", bench.WriteImage("NVM31x", "hex"));
  bench.Type("pidField", ProductIdText("NVM31x"));
  // Bit i of the answer ticks device i: 0b101 selects devices 0 and 2, so device 1 must keep its
  // erased memory of all 0xFF.
  bench.deviceAnswers.push_back(0b101);
  EXPECT_TRUE(bench.StartAndWait()) << bench.Window().LogLines().join("\n").toStdString();
  EXPECT_EQ(bench.offeredDevices.size(), 3);
  const std::vector<uint8_t> image = ImageFor("NVM31x", 0);
  const std::size_t size = usbwriter::chips::VariantRecordOf(12).fileSize;
  for (const int device : {0, 2}) {
    const std::vector<uint8_t> memory = chips[device]->ImageOut();
    // The comparison covers the variant's file size minus its last 8 bytes.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size) - 8,
                           memory.begin()))
        << "device " << device;
  }
  const std::vector<uint8_t> untouched = chips[1]->ImageOut();
  EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST(MainWindow, CancelledDeviceListStartsNoRun) {
  GuiBench bench;
  for (int i = 0; i < 2; ++i) bench.Bus().AddChip("NVM31x");
  bench.Open();
  bench.Load("NVM31x", bench.WriteImage("NVM31x", "bin"));
  bench.Type("pidField", ProductIdText("NVM31x"));
  // -1 cancels DEVICE LIST, so no run starts even though both devices were offered.
  bench.deviceAnswers.push_back(-1);
  bench.Click("startButton");
  EXPECT_FALSE(bench.Window().RunActive());
  EXPECT_EQ(bench.offeredDevices.size(), 2);
  EXPECT_TRUE(Enabled(bench, "startButton"));
}

TEST(MainWindow, CodeSecurityButtonsLogTheLevelAndWarnAtCs3) {
  GuiBench bench;
  bench.Open();
  bench.Load("NVM31x", bench.WriteImage("NVM31x", "hex"));
  // Choosing cs2 only logs the level; the single expected box below comes from cs3 alone.
  QTest::mouseClick(bench.Find<QRadioButton>("cs2"), Qt::LeftButton);
  EXPECT_EQ(bench.Window().LogLines().back(), "Code Security : CS2.");
  bench.Find<QRadioButton>("cs3")->click();
  EXPECT_EQ(bench.BoxTexts(), std::vector<std::string>{usbwriter::chips::kCs3Warning});
  EXPECT_EQ(bench.Boxes().Boxes().front().caption, "WARNING");
}

TEST(MainWindow, RollingCodeIsOfferedWhenSettingsExistAndAdvancesAfterARun) {
  GuiBench bench;
  sim::IspChip& chip = bench.Bus().AddChip("NVM31x");
  bench.Open();
  const QString path = bench.WriteImage("NVM31x", "bin");
  const std::string settings = bench.Folder() + "/NVM31x-1.INI";
  // Address 0x200 and Word_Length 2 govern where and how the value is written; Count is the value
  // written, and Step is how far Count moves after the run.
  platform::IniWriteString(settings, "Rolling Code", "Address", "0x200");
  platform::IniWriteString(settings, "Rolling Code", "Word_Length", "2");
  platform::IniWriteString(settings, "Rolling Code", "Count", "0102030405060708");
  platform::IniWriteString(settings, "Rolling Code", "Step", "10");
  bench.Load("NVM31x", path);
  ASSERT_TRUE(Enabled(bench, "rollingCodeCheck"));
  // The button opens the rolling code editor, which the bench counts instead of showing it.
  bench.Click("setRollingCodeButton");
  EXPECT_EQ(bench.rollingCodeEdits, 1);
  bench.Find<QCheckBox>("rollingCodeCheck")->setChecked(true);
  bench.Type("pidField", ProductIdText("NVM31x"));
  EXPECT_TRUE(bench.StartAndWait()) << bench.Window().LogLines().join("\n").toStdString();
  // The count is logged in groups of four hex digits.
  EXPECT_TRUE(Contains(bench.Window().LogLines(), "Rolling Value : 0102 0304 0506 0708"));
  // After the run, Count has moved by Step: its last digits go from 08 to 18.
  EXPECT_EQ(platform::IniReadString(settings, "Rolling Code", "Count", ""), "0102030405060718");
  const std::vector<uint8_t> memory = chip.ImageOut();
  // The count's bytes 01 through 08 appear at 0x200 in reverse, from 08 down to 01.
  EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 0x200, memory.begin() + 0x208),
            (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(MainWindow, EnterStartsOnlyWhileStartIsEnabledAndEscapeKeepsTheWindowOpen) {
  GuiBench bench;
  auto& window = bench.Open();
  // Makes the window active so the key clicks reach it.
  QApplication::setActiveWindow(&window);
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_TRUE(window.isVisible());
  bench.Find<QLineEdit>("passwordField")->setText("12");
  bench.Find<QLineEdit>("passwordField")->setFocus();
  // Return in the password field does nothing while Start is disabled; once an image is loaded, it
  // runs Start's password check.
  QTest::keyClick(bench.Find<QLineEdit>("passwordField"), Qt::Key_Return);
  EXPECT_TRUE(bench.Boxes().Boxes().empty());  // Start disabled: nothing happens
  bench.Load("NVU101", bench.WriteImage("NVU101", "nvf"));
  bench.Find<QLineEdit>("passwordField")->setText("12");
  QTest::keyClick(bench.Find<QLineEdit>("passwordField"), Qt::Key_Return);
  EXPECT_EQ(bench.BoxTexts(), (std::vector<std::string>{"Password should be 8 characters!!",
                                                        "Wrong Password Format!!"}));
}

// A drag carrying an nvf is accepted; on the drop, CHIP LIST is answered with NVU121, and the file
// loads for that chip.
TEST(MainWindow, ADroppedFileIsLoadedForTheChosenChip) {
  GuiBench bench;
  auto& window = bench.Open();
  const QString path = bench.WriteImage("NVU121", "nvf");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  bench.chipAnswers.push_back("NVU121");
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  EXPECT_EQ(bench.Text("pathPane"), path);
  EXPECT_TRUE(Enabled(bench, "startButton"));
}

TEST(MainWindow, RecentFilesAndTheLastFolderAreRememberedAcrossWindows) {
  GuiBench bench;
  bench.Open();
  const QString first = bench.WriteImage("NVU101", "nvf");
  const QString second = bench.WriteImage("NVM31x", "hex");
  bench.Load("NVU101", first);
  bench.Load("NVM31x", second);
  // The new window reads the settings the earlier one stored, so the Recent Files menu lists both
  // loads with the newest first.
  auto& window = bench.Open();  // a new window on the same settings
  auto* recent = window.findChild<QMenu*>();
  QList<QAction*> actions;
  for (QMenu* menu : window.findChildren<QMenu*>())
    if (menu->title() == "&Recent Files") actions = menu->actions();
  (void)recent;
  ASSERT_EQ(actions.size(), 2);
  EXPECT_TRUE(actions[0]->text().contains(second));
  EXPECT_TRUE(actions[1]->text().contains("NVU101"));
  // Triggering the older entry reloads the first image, so the password field returns because the
  // file is an nvf.
  actions[1]->trigger();
  EXPECT_EQ(bench.Text("pathPane"), first);
  EXPECT_TRUE(bench.Find<QLineEdit>("passwordField")->isVisible());
  usbwriter::gui::RecentFiles files(QString::fromStdString(bench.Folder() + "/UsbWriter.ini"));
  EXPECT_EQ(files.LastFolder(), QString::fromStdString(bench.Folder()));
}

TEST(MainWindow, TheLogIsSavedLineByLineWithTimestampsAndATextExtension) {
  GuiBench bench;
  auto& window = bench.Open();
  bench.Load("NVU101", bench.WriteImage("NVU101", "nvf"));
  // The answered path has no extension; the saved file gets ".txt" added.
  bench.fileAnswers.push_back(QString::fromStdString(bench.Folder() + "/log"));
  for (QAction* action : window.findChildren<QAction*>())
    if (action->text() == "&Save Log...") action->trigger();
  std::ifstream in(bench.Folder() + "/log.txt");
  QStringList lines;
  for (std::string line; std::getline(in, line);) lines.push_back(QString::fromStdString(line));
  const QStringList texts = window.LogLines();
  ASSERT_EQ(lines.size(), texts.size());
  ASSERT_FALSE(lines.isEmpty());
  // Each saved line is a time with milliseconds, two spaces, then the log line with the same
  // index.
  const QRegularExpression stamp("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  ");
  for (qsizetype i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(stamp.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_TRUE(lines[i].endsWith("  " + texts[i])) << lines[i].toStdString();
  }
}

TEST(Screenshots, RenderTheWindowInTheChosenStateAndEveryDialog) {
  GuiBench bench;
  const QString image = bench.WriteImage("NVU101", "nvf");
  QString error;
  // The callback puts the window into the state to be rendered, here with an image loaded and
  // Start enabled.
  const QStringList written = usbwriter::gui::RenderScreenshots(
      QString::fromStdString(bench.Folder() + "/shots"), bench.Options(),
      [&](usbwriter::gui::CNVU100_ISPDlg& window) {
        window.LoadImageFor("NVU101", image);
        EXPECT_EQ(window.UiFlags() & kStartEnabled, kStartEnabled);
      },
      error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_EQ(written.size(), 5);
  for (const QString& path : written) {
    const QImage picture(path);
    EXPECT_FALSE(picture.isNull()) << path.toStdString();
    EXPECT_GT(picture.width(), 100) << path.toStdString();
  }
  // All five files must load as pictures wider than 100 pixels, and the first is exactly 760 by
  // 520.
  EXPECT_EQ(QImage(written.front()).size(), QSize(760, 520));
}

}  // namespace
}  // namespace nvkit::test
