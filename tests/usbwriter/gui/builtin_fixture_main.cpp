// Writes the files of the built-in test variant into the folder given: image.bin (an NVM31x
// image the simulated chips accept), settings.ini and SettingFiles.zip.
#include <cstdio>
#include <fstream>
#include <string>

#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/image/image_sums.h"
#include "usbwriter/test_images.h"
#include "usbwriter/zip_writer.h"

int main(int argc, char** argv) {
  // Exactly one argument, the output folder, is accepted; anything else prints usage and exits
  // with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  namespace chips = nvkit::usbwriter::chips;
  const std::string folder = argv[1];
  // Offset 0 and seed 7 give the same image the built-in tests compare the label checksum and the
  // chip memory against.
  const std::vector<uint8_t> image = nvkit::test::ImageFor("NVM31x", 0, 7);
  std::ofstream(folder + "/image.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  char settings[512];
  // Checksum is the word sum of that same image as four uppercase hex digits, which is what the
  // window's checksum label must show.
  std::snprintf(settings, sizeof settings,
                "[Built-in]\nChip=NVM31x\nPID=%04X\nCodeSecurity=1\nBuildTime=Build Time: "
                "2026-12-16 12:00\nChecksum=%04X\n",
                chips::ChipTypeRecordOf(9).productId, nvkit::usbwriter::image::ImageWordSum(image));
  std::ofstream(folder + "/settings.ini") << settings;
  const bool zipped = nvkit::test::WriteZip(
      folder + "/SettingFiles.zip",
      {{"station/", "", {}}, {"station/line.ini", "[Line]\nStation=3\n", {}}});
  // Exits with 1 only when the zip could not be written; the image and settings writes are not
  // checked.
  return zipped ? 0 : 1;
}
