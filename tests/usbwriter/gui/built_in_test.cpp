// A built-in variant made by the build (image, settings and settings archive compiled in as Qt
// resources): the window starts in built-in mode, unpacks the archive and programs the image.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/gui/built_in_resources_qt.h"
#include "usbwriter/gui/gui_bench.h"
#include "usbwriter/image/image_sums.h"
#include "usbwriter/test_images.h"

namespace nvkit::test {
namespace {

TEST(BuiltInVariant, StartsInBuiltInModeAndUnpacksTheSettingsArchive) {
  GuiBench bench;
  auto& window = bench.Open([](usbwriter::gui::WindowOptions& options) {
    options.builtIn = usbwriter::gui::BuiltInResourcesFromQt();
  });
  ASSERT_TRUE(window.BuiltInMode());
  EXPECT_TRUE(bench.Find<QPushButton>("loadFileButton")->isHidden());
  EXPECT_TRUE(bench.Find<QPushButton>("startButton")->isEnabled());
  for (const char* field : {"passwordField", "vidField", "pidField"})
    EXPECT_FALSE(bench.Find<QLineEdit>(field)->isEnabled()) << field;
  const std::vector<uint8_t> image = ImageFor("NVM31x", 0, 7);
  EXPECT_EQ(bench.Text("chipNameLabel"), "Chip Name: NVM31x");
  EXPECT_EQ(
      bench.Text("checksumLabel"),
      "Hex Checksum: " +
          QString("%1").arg(usbwriter::image::ImageWordSum(image), 4, 16, QChar('0')).toUpper());
  EXPECT_EQ(bench.Text("buildTimeLabel"), "Build Time: 2026-12-16 12:00");
  EXPECT_TRUE(bench.Find<QRadioButton>("cs1")->isChecked());
  std::ifstream unpacked(bench.Folder() + "/SettingFiles/station/line.ini");
  std::stringstream text;
  text << unpacked.rdbuf();
  EXPECT_EQ(text.str(), "[Line]\nStation=3\n");
  // The archive itself is unpacked in a private folder that goes with the work.
  EXPECT_FALSE(std::filesystem::exists(bench.Folder() + "/SettingFiles.zip"));
  EXPECT_TRUE(bench.Boxes().Boxes().empty());
}

TEST(BuiltInVariant, StartProgramsTheBuiltInImageWithItsCodeSecurity) {
  GuiBench bench;
  sim::IspChip& chip = bench.Bus().AddChip("NVM31x");
  bench.Open([](usbwriter::gui::WindowOptions& options) {
    options.builtIn = usbwriter::gui::BuiltInResourcesFromQt();
  });
  ASSERT_TRUE(bench.StartAndWait()) << bench.Window().LogLines().join("\n").toStdString();
  const std::vector<uint8_t> image = ImageFor("NVM31x", 0, 7);
  const std::vector<uint8_t> memory = chip.ImageOut();
  const std::size_t size = usbwriter::chips::VariantRecordOf(12).fileSize;
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size) - 8,
                         memory.begin()));
  // CS1: security word 0x5A5A in option bytes 2-3.
  EXPECT_EQ(memory[memory.size() - 2], 0x5A);
  EXPECT_EQ(memory[memory.size() - 1], 0x5A);
  EXPECT_TRUE(bench.Find<QPushButton>("startButton")->isEnabled());
}

}  // namespace
}  // namespace nvkit::test
