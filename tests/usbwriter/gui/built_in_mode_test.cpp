// Built-in mode from resources handed to the window: what turns it on, and a settings archive
// that fails to unpack, which the user never hears of but the log shows.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "usbwriter/gui/gui_bench.h"
#include "usbwriter/image/built_in_image.h"
#include "usbwriter/test_images.h"
#include "usbwriter/zip_writer.h"

namespace nvkit::test {
namespace {

using usbwriter::image::BuiltInResources;

// The image is all 0xFF bytes; only its size and the chip name vary between cases.
BuiltInResources Resources(const std::string& chip, std::size_t imageBytes) {
  BuiltInResources resources;
  resources.chipName = chip;
  resources.image = std::vector<uint8_t>(imageBytes, 0xFF);
  return resources;
}

// Writes the entries as a zip in the bench folder and returns the file's bytes, since built-in
// resources carry the archive in memory.
std::vector<uint8_t> ZipBytes(const std::string& folder, const std::vector<ZipEntry>& entries) {
  const std::string path = folder + "/built.zip";
  EXPECT_TRUE(WriteZip(path, entries));
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// label names the instantiated test; builtIn is the mode the window is expected to end in.
struct ModeCase {
  std::string label;
  BuiltInResources resources;
  bool builtIn;
};

class BuiltInModeChoice : public ::testing::TestWithParam<ModeCase> {};

TEST_P(BuiltInModeChoice, FollowsTheResources) {
  GuiBench bench;
  auto& window = bench.Open(
      [&](usbwriter::gui::WindowOptions& options) { options.builtIn = GetParam().resources; });
  EXPECT_EQ(window.BuiltInMode(), GetParam().builtIn);
  // In built-in mode the file button is hidden, Start is enabled without any load, and the chip
  // name label is shown; outside it, each of these is the other way round.
  EXPECT_EQ(bench.Find<QPushButton>("loadFileButton")->isHidden(), GetParam().builtIn);
  EXPECT_EQ(bench.Find<QPushButton>("startButton")->isEnabled(), GetParam().builtIn);
  EXPECT_EQ(bench.Find<QLabel>("chipNameLabel")->isHidden(), !GetParam().builtIn);
}

INSTANTIATE_TEST_SUITE_P(
    Resources, BuiltInModeChoice,
    ::testing::Values(ModeCase{"wide_image", Resources("NVM31x", 0x10000), true},
                      ModeCase{"wide_image_too_large", Resources("NVM31x", 0x10001), false},
                      ModeCase{"nvf_image", Resources("NVU101", 0x8400), true},
                      ModeCase{"nvf_image_too_large", Resources("NVU101", 0x8401), false},
                      ModeCase{"unknown_chip", Resources("NVX999", 0x100), false},
                      ModeCase{"name_only_from_a_built_in_image", Resources("NVU161", 0x100),
                               true}),
    [](const ::testing::TestParamInfo<ModeCase>& named) { return named.param.label; });

TEST(BuiltInMode, AHostileSettingsArchiveIsLoggedButNoBoxIsShown) {
  GuiBench bench;
  BuiltInResources resources = Resources("NVM31x", 0x10000);
  resources.settingsArchive =
      ZipBytes(bench.Folder(), {{"fine.ini", "x", {}}, {"../escaped.ini", "x", {}}});
  auto& window =
      bench.Open([&](usbwriter::gui::WindowOptions& options) { options.builtIn = resources; });
  EXPECT_TRUE(window.BuiltInMode());
  EXPECT_TRUE(bench.Boxes().Boxes().empty());
  ASSERT_FALSE(window.LogLines().isEmpty());
  EXPECT_TRUE(window.LogLines().back().contains("../escaped.ini"))
      << window.LogLines().back().toStdString();
  // Following the ../ would put the file in the bench folder itself.
  EXPECT_FALSE(std::filesystem::exists(bench.Folder() + "/escaped.ini"));
  EXPECT_TRUE(bench.Find<QPushButton>("startButton")->isEnabled());
}

}  // namespace
}  // namespace nvkit::test
