// Loading as an operator meets it: the file dialog cancelled, files that do not load (the box
// says why), files dropped that are no image, and what the window remembers between sessions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <filesystem>

#include "platform/ini_profile.h"
#include "usbwriter/gui/gui_bench.h"
#include "usbwriter/gui/recent_files.h"

namespace nvkit::test {
namespace {

// A widget that cannot be found by name counts as disabled, so a renamed object makes every
// "enabled" expectation fail while "disabled" expectations still pass.
bool Enabled(GuiBench& bench, const char* name) {
  auto* widget = bench.Window().findChild<QWidget*>(name);
  return widget != nullptr && widget->isEnabled();
}

// The first Load enables Start and the rolling-code check; the second Load then cancels the file
// dialog, and the test requires that cancelling clears those controls rather than keeping the
// image loaded before.
TEST(Loading, CancellingTheNvfDialogDisablesStartAndTheRollingCode) {
  GuiBench bench;
  bench.Open();
  const QString path = bench.WriteImage("NVU101", "nvf");
  // With a Rolling Code Count present in the model's INI beside the image, the rolling-code check
  // becomes enabled after loading, as the assertion two lines below requires.
  platform::IniWriteString(bench.Folder() + "/NVU101-1.INI", "Rolling Code", "Count", "1");
  bench.Load("NVU101", path);
  ASSERT_TRUE(Enabled(bench, "startButton"));
  ASSERT_TRUE(Enabled(bench, "rollingCodeCheck"));
  // An empty path in fileAnswers cancels the file dialog after CHIP LIST has answered NVU101.
  bench.Load("NVU101", QString());
  EXPECT_FALSE(Enabled(bench, "startButton"));
  EXPECT_FALSE(Enabled(bench, "rollingCodeCheck"));
  EXPECT_FALSE(Enabled(bench, "setRollingCodeButton"));
}

// The HEX load logs "Load File..." before the dialog, then seventy hyphens, then the checksum
// line; this separator is one hyphen longer than the one that ends runs in the window tests.
TEST(Loading, HexAndBinLogLoadFileBeforeTheDialogAndSeventyHyphensAfter) {
  GuiBench bench;
  bench.Open();
  bench.Load("NVM31x", bench.WriteImage("NVM31x", "hex"));
  const QStringList lines = bench.Window().LogLines();
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[0], "Load File...");
  EXPECT_EQ(lines[1], QString(70, '-'));
  EXPECT_TRUE(lines[2].startsWith("HEX File Check Sum : ")) << lines[2].toStdString();
}

// The image is written for NVU101 but loaded for NVU121, so the header check refuses it.
TEST(Loading, ANvfOfAnotherChipLogsNotLoadedAndTheBoxCarriesTheReason) {
  GuiBench bench;
  bench.Open();
  bench.Load("NVU121", bench.WriteImage("NVU101", "nvf"));
  EXPECT_EQ(bench.Window().LogLines().front(), "NVF File is not loaded.");
  ASSERT_EQ(bench.Boxes().Boxes().size(), 1u);
  const auto box = bench.Boxes().Boxes().front();
  EXPECT_TRUE(box.text.starts_with("Not a valid NVF file!!\n\n")) << box.text;
  EXPECT_NE(box.text.find("header"), std::string::npos) << box.text;
  // Masking with 0xF0 keeps only the icon bits of the style, so the buttons chosen for the box do
  // not affect the comparison.
  EXPECT_EQ(box.style & 0xF0, static_cast<uint32_t>(platform::MB_ICONERROR));
  EXPECT_FALSE(Enabled(bench, "startButton"));
}

// LoadImageFor bypasses the CHIP LIST and file dialog queues; the path was never written, so the
// box shows the system's error text, a blank line, then the path, and the path pane falls back to
// None.
TEST(Loading, AnNvfThatCannotBeOpenedShowsTheSystemsText) {
  GuiBench bench;
  bench.Open();
  const QString missing = QString::fromStdString(bench.Folder() + "/gone.nvf");
  bench.Window().LoadImageFor("NVU101", missing);
  ASSERT_EQ(bench.Boxes().Boxes().size(), 1u);
  EXPECT_EQ(bench.Boxes().Boxes().front().text,
            "No such file or directory\n\n" + missing.toStdString());
  EXPECT_FALSE(Enabled(bench, "startButton"));
  EXPECT_EQ(bench.Text("pathPane"), "None");
}

// The drag is refused on entry; LoadDroppedFile is then called directly to show that the image
// check comes before CHIP LIST, which is why the queued chip answer is still unused.
TEST(Loading, ADroppedFileThatIsNoImageIsRefusedBeforeChipList) {
  GuiBench bench;
  auto& window = bench.Open();
  const std::string text = bench.Folder() + "/notes.txt";
  // The INI writer is used here only to put a plain text file on disk.
  platform::IniWriteString(text, "a", "b", "c");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(text))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  EXPECT_FALSE(enter.isAccepted());
  bench.chipAnswers.push_back("NVU101");
  window.LoadDroppedFile(QString::fromStdString(text));
  EXPECT_EQ(bench.chipAnswers.size(), 1u);  // CHIP LIST never opened
  ASSERT_EQ(bench.Boxes().Boxes().size(), 1u);
  EXPECT_NE(bench.Boxes().Boxes().front().text.find("is not an image"), std::string::npos);
}

// The chip name label, hidden when the window opens, becomes visible once an image is loaded.
TEST(Loading, TheWindowShowsTheChosenChip) {
  GuiBench bench;
  bench.Open();
  bench.Load("NVU121", bench.WriteImage("NVU121", "nvf"));
  EXPECT_TRUE(bench.Find<QLabel>("chipNameLabel")->isVisible());
  EXPECT_EQ(bench.Text("chipNameLabel"), "Chip Name : NVU121");
}

TEST(Remembered, RecentFilesKeepAbsolutePathsAndChipListOffersTheLastChip) {
  GuiBench bench;
  bench.Open();
  const QString path = bench.WriteImage("NVU121", "nvf");
  // The relative form is taken from the current directory; the assertion confirms the window
  // really receives a relative path.
  const QString relative = QDir::current().relativeFilePath(path);
  ASSERT_FALSE(QDir::isAbsolutePath(relative));
  bench.Window().LoadImageFor("NVU121", relative);
  EXPECT_EQ(bench.Text("pathPane"), path);
  usbwriter::gui::RecentFiles files(QString::fromStdString(bench.Folder() + "/UsbWriter.ini"));
  ASSERT_FALSE(files.Files().isEmpty());
  EXPECT_EQ(files.Files().front().path, path);

  // The second Open reuses the same Folder and therefore the same UsbWriter.ini, so it sees what
  // the first session stored.
  bench.Open();  // the next session
  // An empty chip name cancels CHIP LIST, so only chipOffered, the name it opened with, is
  // examined.
  bench.Load("", QString());
  EXPECT_EQ(bench.chipOffered, "NVU121");
}

// Both images/old and images are removed, so LastFolder climbs past each missing level to Folder,
// the nearest ancestor that still exists.
TEST(Remembered, TheFileDialogStartsInTheNearestFolderThatStillExists) {
  GuiBench bench;
  const std::string deleted = bench.Folder() + "/images/old";
  std::filesystem::create_directories(deleted);
  usbwriter::gui::RecentFiles files(QString::fromStdString(bench.Folder() + "/UsbWriter.ini"));
  files.SetLastFolder(QString::fromStdString(deleted));
  std::filesystem::remove_all(bench.Folder() + "/images");
  EXPECT_EQ(files.LastFolder(), QString::fromStdString(bench.Folder()));
}

}  // namespace
}  // namespace nvkit::test
