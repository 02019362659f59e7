// A run the operator can follow and stop, on simulated chips: what is programmed is fixed at
// Start, Stop and Escape end the run after the device in work, the end says what each chip got,
// and closing or quitting during a run neither loses a chip nor hangs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <chrono>
#include <thread>

#include "platform/ini_profile.h"
#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/gui/gui_bench.h"
#include "usbwriter/test_images.h"

namespace nvkit::test {
namespace {

// True only when a child with this object name exists and is enabled, so a name that matches no
// widget counts as disabled and cannot make a "stays disabled" check fail by being missing.
bool Enabled(GuiBench& bench, const char* name) {
  auto* widget = bench.Window().findChild<QWidget*>(name);
  return widget != nullptr && widget->isEnabled();
}

QString Joined(const QStringList& lines) {
  return lines.join("\n");
}

// A chip counts as untouched when every byte of its memory image is still 0xFF; an image with any
// other byte means something was written to it.
bool Untouched(const sim::IspChip& chip) {
  const std::vector<uint8_t> memory = chip.ImageOut();
  return std::all_of(memory.begin(), memory.end(), [](uint8_t b) { return b == 0xFF; });
}

// The option bytes B2, B3 the 32-bit sequence wrote: the code security level.
std::vector<uint8_t> SecurityBytesOf(const sim::IspChip& chip) {
  // Takes a copy of the chip's image and returns its last two bytes; the image must hold at least
  // two bytes.
  const std::vector<uint8_t> memory = chip.ImageOut();
  return {memory.end() - 2, memory.end()};
}

// Waits, handling events, until the run's end has been handled.
bool WaitForEnd(GuiBench& bench, QSignalSpy& finished) {
  // Release lets a run parked by Hold go on; without it the wait would only time out.
  bench.Release();
  // The signal may already have been emitted before this call, and QSignalSpy::wait only returns
  // true for a new emission, so the spy is checked first; otherwise it waits up to 120000 ms.
  return !finished.isEmpty() || finished.wait(120000);
}

// The operator's path: two chips attached, an image loaded, CS2 chosen; no PID is typed (the
// chip type's own is filled in). During the run the operator clicks CS0 and presses Space on it.
TEST(RunControl, SettingsAreFixedAtStartAndCannotBeChangedDuringTheRun) {
  GuiBench bench;
  sim::IspChip& first = bench.Bus().AddChip("NVM31x");
  sim::IspChip& second = bench.Bus().AddChip("NVM31x");
  auto& window = bench.Open();
  const QString path = bench.WriteImage("NVM31x", "hex");
  const std::string settings = bench.Folder() + "/NVM31x-1.INI";
  // Writes Count "1" into the Rolling Code section of the settings file named after the chip type,
  // in the bench folder, before the image is loaded.
  platform::IniWriteString(settings, "Rolling Code", "Count", "1");
  bench.Load("NVM31x", path);
  // The PID field is left blank by the test, so this text can only have come from the chip type.
  EXPECT_EQ(bench.Find<QLineEdit>("pidField")->text(), ProductIdText("NVM31x"));
  QTest::mouseClick(bench.Find<QRadioButton>("cs2"), Qt::LeftButton);
  // Queued on the bench before Start; it has one set bit per attached chip, two here.
  bench.deviceAnswers.push_back(0b11);

  // Hold parks the run once it has started, so the controls can be checked while it is active.
  bench.Hold();
  // The spy is created before Start so that an early runFinished is still recorded.
  QSignalSpy finished(&window, &usbwriter::gui::CNVU100_ISPDlg::runFinished);
  bench.Click("startButton");
  // If Start was refused, the failure message prints the texts of the boxes that explain why.
  ASSERT_TRUE(window.RunActive()) << ::testing::PrintToString(bench.BoxTexts());
  auto* cs0 = bench.Find<QRadioButton>("cs0");
  QTest::mouseClick(cs0, Qt::LeftButton);
  cs0->setFocus();
  QTest::keyClick(cs0, Qt::Key_Space);
  EXPECT_TRUE(bench.Find<QRadioButton>("cs2")->isChecked());
  // Every input that could change what is programmed must be disabled for the whole run.
  for (const char* control : {"cs0", "cs1", "cs2", "startButton", "loadFileButton",
                              "passwordField", "vidField", "pidField", "rollingCodeCheck",
                              "setRollingCodeButton"})
    EXPECT_FALSE(Enabled(bench, control)) << control;
  // The Recent Files menu has no object name in this test, so it is found by its title among all
  // child menus.
  for (QMenu* menu : window.findChildren<QMenu*>())
    if (menu->title() == "&Recent Files") {
      EXPECT_FALSE(menu->isEnabled());
    }
  // Dropping an image file onto the window is another way to load one; its drag-enter event must
  // be refused while the run is active.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  EXPECT_FALSE(enter.isAccepted());
  // Stop is the one control that must stay usable during the run.
  EXPECT_TRUE(Enabled(bench, "stopButton"));

  ASSERT_TRUE(WaitForEnd(bench, finished));
  // runFinished's first argument is read as a boolean; the run is expected to report true.
  EXPECT_TRUE(finished.front().front().toBool()) << Joined(window.LogLines()).toStdString();
  const QStringList lines = window.LogLines();
  // The start log line must record CS2, the choice made before Start, not the CS0 clicked during
  // the run.
  EXPECT_TRUE(lines.contains("Start : NVM31x, " + path + ", CS2")) << Joined(lines).toStdString();
  EXPECT_FALSE(lines.contains("Code Security : CS0.")) << Joined(lines).toStdString();
  // Both chips get the same option bytes A5 A5, the bytes this test expects for the CS2 choice
  // made at Start.
  for (const sim::IspChip* chip : {&first, &second})
    EXPECT_EQ(SecurityBytesOf(*chip), (std::vector<uint8_t>{0xA5, 0xA5}));
  // After the run the controls are usable again and Stop is not.
  EXPECT_TRUE(bench.Find<QRadioButton>("cs0")->isEnabled());
  EXPECT_FALSE(Enabled(bench, "stopButton"));
}

TEST(RunControl, TheProductIdentifierFollowsTheChipTypeUntilTheOperatorTypesOne) {
  GuiBench bench;
  bench.Open();
  auto* pid = bench.Find<QLineEdit>("pidField");
  // Each load of a different chip type refills the still-untyped PID field with that type's own
  // identifier.
  bench.Load("NVU101", bench.WriteImage("NVU101", "nvf"));
  EXPECT_EQ(pid->text(), ProductIdText("NVU101"));
  bench.Load("NVM31x", bench.WriteImage("NVM31x", "bin"));
  EXPECT_EQ(pid->text(), ProductIdText("NVM31x"));
  // Once the operator types a PID, later loads of another chip type must leave it as typed.
  bench.Type("pidField", "7A01");
  bench.Load("NVU101", bench.WriteImage("NVU101", "nvf", 2));
  EXPECT_EQ(pid->text(), "7A01");
  // The password field's tooltip carries the digits 90319031, the same digits as the shipped
  // password used by the other tests.
  EXPECT_TRUE(bench.Find<QLineEdit>("passwordField")->toolTip().contains("90319031"));
}

// One way of stopping a run. The name becomes the test-name suffix, and escape selects the key
// instead of the button.
struct StopCase {
  const char* name;
  bool escape;  // Escape instead of the Stop button
};

class StopRun : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopRun, EndsAfterTheDeviceInWorkAndSaysWhatEachChipGot) {
  GuiBench bench;
  std::vector<sim::IspChip*> chips;
  // Three chips, so that a stop during the first one leaves two that must never be written.
  for (int i = 0; i < 3; ++i) chips.push_back(&bench.Bus().AddChip("NVM31x"));
  auto& window = bench.Open();
  bench.Load("NVM31x", bench.WriteImage("NVM31x", "bin"));
  bench.deviceAnswers.push_back(0b111);
  bench.Hold();
  QSignalSpy finished(&window, &usbwriter::gui::CNVU100_ISPDlg::runFinished);
  bench.Click("startButton");
  ASSERT_TRUE(window.RunActive());
  // Waits until the run is parked with the first device in work, so the stop arrives mid-device
  // and not before or after the run.
  ASSERT_TRUE(bench.WaitUntilHeld());
  if (GetParam().escape) {
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_Escape);
  } else {
    bench.Click("stopButton");
  }
  // Stopping must not close the window, whichever way it was asked for.
  EXPECT_TRUE(window.isVisible());
  ASSERT_TRUE(WaitForEnd(bench, finished));

  EXPECT_TRUE(Untouched(*chips[1]));
  EXPECT_TRUE(Untouched(*chips[2]));
  // Only the device in work when the stop came is finished and gets written; the other two stay
  // erased.
  EXPECT_FALSE(Untouched(*chips[0]));
  const QString headline = "1 of 3 programmed and verified, 2 not started (stopped)";
  EXPECT_EQ(bench.Text("summaryPane"), headline);
  const QStringList lines = window.LogLines();
  // The per-chip lines come right after the headline in the log, so the headline is located first
  // and the next three lines are compared in chip order.
  const qsizetype at = lines.indexOf(headline);
  ASSERT_GE(at, 0) << Joined(lines).toStdString();
  EXPECT_EQ(lines.mid(at + 1, 3),
            (QStringList{"No. 001 (isp-0  serial ISP000001): programmed and verified",
                         "No. 002 (isp-1  serial ISP000002): not programmed: the run was stopped "
                         "before it",
                         "No. 003 (isp-2  serial ISP000003): not programmed: the run was stopped "
                         "before it"}));
  // The overall bar counts finished devices, so a stop after the first of three leaves it at 1.
  EXPECT_EQ(bench.Find<QProgressBar>("overallProgress")->value(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, StopRun,
                         ::testing::Values(StopCase{"StopButton", false},
                                           StopCase{"Escape", true}),
                         [](const auto& named) { return std::string(named.param.name); });

TEST(RunControl, TheSummaryNamesTheFailedChipAndWhy) {
  GuiBench bench;
  bench.Bus().AddChip("NVU101");
  // The second chip holds a password other than the shipped one, which makes its handshake fail
  // while the first chip succeeds.
  bench.Bus().AddChip("NVU101", [](sim::IspChipConfig& config) {
    config.password = *sim::PackPasswordDigits("11111111");
  });
  auto& window = bench.Open();
  bench.Load("NVU101", bench.WriteImage("NVU101", "nvf"));
  bench.deviceAnswers.push_back(0b11);
  // StartAndWait reports false because one chip failed, even though the other was programmed.
  EXPECT_FALSE(bench.StartAndWait());
  EXPECT_EQ(bench.offeredDevices,
            (QStringList{"isp-0  serial ISP000001", "isp-1  serial ISP000002"}));
  const QStringList lines = window.LogLines();
  EXPECT_TRUE(lines.contains("No. 001 (isp-0  serial ISP000001)")) << Joined(lines).toStdString();
  // The summary counts chips by outcome: here 1 programmed and verified and 1 failed.
  EXPECT_EQ(bench.Text("summaryPane"), "1 of 2 programmed and verified, 1 failed");
  EXPECT_TRUE(lines.contains("No. 002 (isp-1  serial ISP000002): FAILED, not fully programmed: "
                             "Protocol Handshake Error!!"))
      << Joined(lines).toStdString();
  auto* overall = bench.Find<QProgressBar>("overallProgress");
  // A failed chip still counts as done on the overall bar, so it reaches its maximum of 2.
  EXPECT_EQ(overall->value(), 2);
  EXPECT_EQ(overall->maximum(), 2);
  ASSERT_FALSE(bench.Boxes().Boxes().empty());
  // The first box shown after the run must carry the error icon bit in its style.
  EXPECT_NE(bench.Boxes().Boxes().front().style & platform::MB_ICONERROR, 0u);
}

// A typing slip in the settings file must not restart the serial numbers.
TEST(RunControl, ARollingCodeCountThatIsNotHexadecimalStopsStartBeforeAnyChip) {
  GuiBench bench;
  sim::IspChip& chip = bench.Bus().AddChip("NVM31x");
  auto& window = bench.Open();
  const QString path = bench.WriteImage("NVM31x", "bin");
  const std::string settings = bench.Folder() + "/NVM31x-1.INI";
  // Address, Word_Length and Step are valid; only Count, "XYZ", is not hexadecimal, so the check
  // must come from Count alone.
  platform::IniWriteString(settings, "Rolling Code", "Address", "0x200");
  platform::IniWriteString(settings, "Rolling Code", "Word_Length", "2");
  platform::IniWriteString(settings, "Rolling Code", "Count", "XYZ");
  platform::IniWriteString(settings, "Rolling Code", "Step", "1");
  bench.Load("NVM31x", path);
  // Rolling code is switched on, so the Count value is actually read at Start.
  bench.Find<QCheckBox>("rollingCodeCheck")->setChecked(true);
  bench.Click("startButton");
  // Start is refused outright: no run begins, and a single box names the field and its bad value.
  EXPECT_FALSE(window.RunActive());
  ASSERT_EQ(bench.BoxTexts().size(), 1u);
  EXPECT_NE(bench.BoxTexts().front().find("Count: \"XYZ\""), std::string::npos)
      << bench.BoxTexts().front();
  // The refusal comes before any chip is touched.
  EXPECT_TRUE(Untouched(chip));
  // The settings file still holds "XYZ"; nothing rewrote Count, so the serial numbers are not
  // reset.
  EXPECT_EQ(platform::IniReadString(settings, "Rolling Code", "Count", ""), "XYZ");
}

TEST(RunControl, TheBarStartsAfreshWhenANewImageIsLoaded) {
  GuiBench bench;
  bench.Bus().AddChip("NVU101");
  bench.Open();
  bench.Load("NVU101", bench.WriteImage("NVU101", "nvf"));
  ASSERT_TRUE(bench.StartAndWait());
  // A finished run leaves the bar at 100.
  EXPECT_EQ(bench.Find<QProgressBar>("progressBar")->value(), 100);
  bench.Load("NVU101", bench.WriteImage("NVU101", "nvf", 2));
  // Loading a new image brings the bar back to 0.
  EXPECT_EQ(bench.Find<QProgressBar>("progressBar")->value(), 0);
}

struct CloseCase {
  // The answer is queued for the close box. closed says whether the window is expected to be gone
  // once the run has ended.
  const char* name;
  int answer;
  bool closed;
};

class CloseDuringRun : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseDuringRun, AsksWhetherToStopAndClosesOnlyAfterTheDeviceInWork) {
  const CloseCase& row = GetParam();
  GuiBench bench;
  sim::IspChip& first = bench.Bus().AddChip("NVM31x");
  sim::IspChip& second = bench.Bus().AddChip("NVM31x");
  auto& window = bench.Open();
  bench.Load("NVM31x", bench.WriteImage("NVM31x", "bin"));
  bench.deviceAnswers.push_back(0b11);
  bench.Hold();
  QSignalSpy finished(&window, &usbwriter::gui::CNVU100_ISPDlg::runFinished);
  bench.Click("startButton");
  ASSERT_TRUE(window.RunActive());
  ASSERT_TRUE(bench.WaitUntilHeld());
  // The answer is queued before close() so the Yes/No box it raises is answered at once.
  bench.Boxes().QueueAnswer(row.answer);
  window.close();
  // Right after close() the window is still open: it waits for the device in work whatever the
  // answer.
  EXPECT_TRUE(window.isVisible());
  ASSERT_EQ(bench.Boxes().Boxes().size(), 1u);
  // The box's type bits must be exactly Yes/No, masked out of the style with MB_TYPEMASK.
  EXPECT_EQ(bench.Boxes().Boxes().front().style & platform::MB_TYPEMASK,
            static_cast<uint32_t>(platform::MB_YESNO));
  ASSERT_TRUE(WaitForEnd(bench, finished));
  // Leaves 50 ms of event handling after the run ends, so a close that was deferred until then can
  // take effect.
  QTest::qWait(50);
  EXPECT_EQ(window.isVisible(), !row.closed);
  // The first chip, in work when close was asked, is always finished. The second is skipped only
  // when the answer was Yes.
  EXPECT_FALSE(Untouched(first));
  EXPECT_EQ(Untouched(second), row.closed);
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseDuringRun,
                         ::testing::Values(CloseCase{"Yes", platform::IDYES, true},
                                           CloseCase{"No", platform::IDNO, false}),
                         [](const auto& named) { return std::string(named.param.name); });

// The worker waits on a box the window has not shown yet when the window goes (the program
// quits): the box is answered by default and the worker ends; nothing waits on anything forever.
TEST(RunControl, DestroyingTheWindowWhileTheWorkerWaitsOnABoxDoesNotHang) {
  GuiBench bench;
  // A chip at CS3 is refused with a box.
  bench.Bus().AddChip("NVM31x", [](sim::IspChipConfig& config) { config.securityLevel = 3; });
  bench.Bus().AddChip("NVM31x");
  auto& window = bench.Open();
  bench.Load("NVM31x", bench.WriteImage("NVM31x", "bin"));
  bench.deviceAnswers.push_back(0b11);
  bench.Click("startButton");
  ASSERT_TRUE(window.RunActive());
  // Polls for up to 60 s with 5 ms sleeps and handles no events, so the box the worker asked for
  // is never shown before the window is destroyed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!window.WorkerWaitsOnBox() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(window.WorkerWaitsOnBox());
  bench.Destroy();
  // No box was recorded: the worker's pending box was answered without being displayed.
  EXPECT_TRUE(bench.Boxes().Boxes().empty());
  // After the default answer the run ends instead of going on, so the second chip stays erased.
  EXPECT_TRUE(Untouched(bench.Bus().Chip(1)));
}

}  // namespace
}  // namespace nvkit::test
