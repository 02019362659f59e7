// Loading NVF, Intel HEX and binary images: what is accepted, and for every malformed file an
// error naming the file and the field, with no image handed on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "usbwriter/image/built_in_image.h"
#include "usbwriter/image/code_option_report.h"
#include "usbwriter/image/hex_bin_file.h"
#include "usbwriter/image/image_sums.h"
#include "usbwriter/image/nvf_file.h"
#include "usbwriter/test_images.h"

namespace nvkit::test {
namespace {

namespace image = usbwriter::image;

class ImageFiles : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder, and the fixture removes it with everything in it when
  // the test ends.
  ~ImageFiles() override { std::filesystem::remove_all(folder_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    // Opened in binary mode, so the bytes, NULs and CR LF line endings included, land in the file
    // unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Header(const std::string& text) {
    std::string header = text;
    // Pads the text with NULs to the 256 header bytes; longer text would be cut to 256.
    header.resize(256, '\0');
    return header;
  }
  std::string folder_ = MakeTempFolder("usbwriter-images");
};

struct BadNvf {
  const char* name;
  std::string header;
  // imageBytes is the count of 0xFF bytes appended after the header. field is the text the error
  // must show right after the file's path.
  std::size_t imageBytes;
  const char* field;
};

TEST_F(ImageFiles, MalformedNvfFilesNameFileAndField) {
  const BadNvf cases[] = {
      {"short", std::string(100, 'x'), 0, ": header: the file has 100 bytes"},
      {"no-name", Header("Firmware for NVU102"), 0x5000, ": header: the chip name \"NVU101\""},
      {"zero-first", std::string(1, '\0') + Header("NVU101").substr(0, 255), 0x5000,
       ": header: the chip name"},
      {"short-image", Header("NVU101"), 0x4000, ": image: 0x4000 bytes"},
      {"longer-name", Header("Firmware for NVU101B"), 0x5000, ": header: the chip name"},
      {"name-inside", Header("XNVU101 image"), 0x5000, ": header: the chip name"},
      {"name-followed", Header("model NVU1011 rev 2"), 0x5000, ": header: the chip name"},
  };
  for (const BadNvf& bad : cases) {
    const std::string path =
        Write(std::string(bad.name) + ".NVF", bad.header + std::string(bad.imageBytes, '\xFF'));
    const image::LoadedImage loaded = image::LoadNvf(path, "NVU101");
    EXPECT_FALSE(loaded) << bad.name;
    EXPECT_TRUE(loaded.bytes.empty()) << bad.name;
    EXPECT_EQ(loaded.message, "Not a valid NVF file!!") << bad.name;
    // rfind(x, 0) == 0 is true only when the error starts with x: the path followed by the field
    // text.
    EXPECT_EQ(loaded.error.rfind(path + bad.field, 0), 0u) << loaded.error;
  }
  const image::LoadedImage missing = image::LoadNvf(folder_ + "/none.NVF", "NVU101");
  // A file that does not exist is reported under "file" instead of "header".
  EXPECT_EQ(missing.error.rfind(folder_ + "/none.NVF: file: ", 0), 0u) << missing.error;
}

TEST_F(ImageFiles, NvfImageIsCappedAt0x8300) {
  const std::string path =
      Write("long.NVF", Header("model NVU101 rev 2") + std::string(0x9000 - 256, '\x5A'));
  const image::LoadedImage loaded = image::LoadNvf(path, "NVU101");
  ASSERT_TRUE(loaded) << loaded.error;
  EXPECT_EQ(loaded.bytes.size(), 0x8300u);
}

struct BadHex {
  const char* line;
  const char* field;
};

TEST_F(ImageFiles, MalformedHexLinesNameTheLineAndField) {
  const BadHex cases[] = {
      {":0400000001020304F1", "line 2: checksum"},   {":04000000010203G4F2", "line 2: column 16"},
      {":0500000001020304F1", "line 2: byte count"}, {":04FFFE0001020304F5", "line 2: address"},
      {"0400000001020304F2", "line 2: record mark"}, {":", "line 2: length"},
  };
  for (const BadHex& bad : cases) {
    const std::string path = Write("bad.hex", std::string(":020000040000FA\n") + bad.line + "\n");
    const image::LoadedImage loaded = image::LoadHexOrBin(path, 11);  // 0x4000-byte image
    EXPECT_FALSE(loaded) << bad.line;
    EXPECT_TRUE(loaded.bytes.empty());
    EXPECT_EQ(loaded.error.rfind(path + ": " + bad.field, 0), 0u) << loaded.error;
  }
  // A line of 301 characters must be refused as longer than the limit its error names.
  const std::string tooLong = Write("long.hex", ":" + std::string(300, '0') + "\n");
  EXPECT_NE(image::LoadHexOrBin(tooLong, 9).error.find("line 1: longer than 259"),
            std::string::npos);
  // A file holding only the end-of-file record is refused because no data record was found.
  const std::string noData = Write("empty.hex", ":00000001FF\n");
  EXPECT_EQ(image::LoadHexOrBin(noData, 9).error,
            noData + ": records: the file has no data record");
}

// The chip name as a word of its own, wherever it stands in the header text.
TEST_F(ImageFiles, NvfHeadersThatNameTheChipAsAWordAreAccepted) {
  for (const char* text :
       {"NVU101", "Firmware for NVU101 built", "NVU101B NVU101", "fw(NVU101)", "NVU101_release"}) {
    const std::string path = Write("ok.NVF", Header(text) + std::string(0x5000, '\xFF'));
    EXPECT_TRUE(image::LoadNvf(path, "NVU101")) << text;
  }
}

// Files cut short, with records past their end or data above 64 KiB are refused at the line.
TEST_F(ImageFiles, HexFilesThatAreNotWholeAreRefusedWithTheLine) {
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  };
  const std::string data = ":0400100001020304E2\n";
  const Case cases[] = {
      {"no-eof", data + data, "line 3: the file ends without an end-of-file record"},
      {"after-eof", data + ":00000001FF\n" + data,
       "line 3: record after the end-of-file record of line 2"},
      {"linear-upper", ":020000040001F9\n" + data + ":00000001FF\n",
       "line 1: extended address 0x0001"},
      {"segment-upper", ":020000021000EC\n" + data + ":00000001FF\n",
       "line 1: extended address 0x1000"},
  };
  for (const Case& row : cases) {
    const std::string path = Write(std::string(row.name) + ".hex", row.text);
    const image::LoadedImage loaded = image::LoadHexOrBin(path, 9);
    EXPECT_FALSE(loaded) << row.name;
    EXPECT_EQ(loaded.error.rfind(path + ": " + row.says, 0), 0u) << loaded.error;
  }
  // Upper address 0, a start address record and blank lines after the end are well-formed.
  const std::string ok =
      Write("ok.hex", ":020000040000FA\n:0400000300000000F9\n" + data + ":00000001FF\n\n");
  EXPECT_TRUE(image::LoadHexOrBin(ok, 9)) << image::LoadHexOrBin(ok, 9).error;
}

TEST_F(ImageFiles, HexDataLandAtTheirAddressesInAnErasedBuffer) {
  // The lines end in CR LF, which the parser must accept.
  const std::string path =
      Write("ok.hex", ":020000040000FA\r\n:0400100001020304E2\r\n:00000001FF\r\n");
  const image::LoadedImage loaded = image::LoadHexOrBin(path, 9);
  ASSERT_TRUE(loaded) << loaded.error;
  // The buffer is the full 0x10000 bytes for chip type 9, and every byte not written by a record
  // stays 0xFF.
  ASSERT_EQ(loaded.bytes.size(), 0x10000u);
  EXPECT_EQ(loaded.bytes[0x0F], 0xFF);
  EXPECT_EQ(loaded.bytes[0x10], 0x01);
  EXPECT_EQ(loaded.bytes[0x13], 0x04);
  std::array<uint8_t, 8> out{};
  // ParseHexLine returns the count of data bytes written to out: 4 for a data record, 0 for an
  // extended-address record.
  EXPECT_EQ(image::ParseHexLine(":0400100001020304E2", out), 4);
  EXPECT_EQ(image::ParseHexLine(":020000040001F9", out), 0);
}

TEST_F(ImageFiles, BinLargerThanTheChipIsRefusedAndPathsPickTheFormat) {
  const std::string big = Write("big.bin", std::string(0x4001, '\0'));
  // Type 11's image is 0x4000 = 16384 bytes, so a file one byte longer is refused.
  EXPECT_EQ(image::LoadHexOrBin(big, 11).error,
            big + ": file: 16385 bytes, more than the chip's image size of 16384");
  const std::string small = Write("small.bin", "\x01\x02");
  const image::LoadedImage loaded = image::LoadHexOrBin(small, 11);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded.bytes[1], 0x02);
  // A short binary fills the start of the buffer, and the rest stays 0xFF.
  EXPECT_EQ(loaded.bytes[2], 0xFF);
  EXPECT_EQ(image::FormatOfPath("/x/fw.hex"), image::ImageFormat::kHex);
  EXPECT_EQ(image::FormatOfPath("/x/fw.bin"), image::ImageFormat::kBin);
  // Only a lowercase extension on the last path part counts, with either separator. A bare ".hex"
  // has no name before it and is refused.
  EXPECT_EQ(image::FormatOfPath("/x/fw.HEX"), image::ImageFormat::kNone);
  EXPECT_EQ(image::FormatOfPath(".hex"), image::ImageFormat::kNone);
  EXPECT_EQ(image::FormatOfPath("/x/dir.hex/fw.bin"), image::ImageFormat::kBin);
  EXPECT_EQ(image::FormatOfPath("/x/fw.hexagon.bin"), image::ImageFormat::kBin);
  EXPECT_EQ(image::FormatOfPath("/x/fw.bin.txt"), image::ImageFormat::kNone);
  EXPECT_EQ(image::FormatOfPath("C:\\dir.bin\\fw.hex"), image::ImageFormat::kHex);
  // A path with no known extension is refused with the format message before the file is read.
  EXPECT_EQ(image::LoadHexOrBin(folder_ + "/fw.txt", 9).message, "Error File Format!!");
}

TEST(ImageSums, ByteAndWordSums) {
  const std::vector<uint8_t> erased(0x5000, 0xFF);
  // 0x5000 bytes of 0xFF add up to 0x4FB000, whose low 16 bits are 0xB000.
  EXPECT_EQ(image::ImageByteSum(erased) & 0xFFFF, 0xB000u);
  const std::vector<uint8_t> words = {0x34, 0x12, 0xFF, 0xFF, 0x01, 0x00};
  // Bytes pair into little-endian words 0x1234, 0xFFFF and 0x0001. Their sum 0x11234 wraps to
  // 0x1234.
  EXPECT_EQ(image::ImageWordSum(words), 0x1234);
}

// On these chips the X'tal byte is code-option byte 6 itself, which also holds the security bits.
struct ReportCase {
  const char* chip;
  uint8_t optionByte6;
  std::vector<std::string> lines;
};

TEST(CodeOptionReport, LinesByChipType) {
  const ReportCase cases[] = {
      {"NVU101", 0x40, {"X'tal setting : 6MHz", "Security bit : Enable"}},
      {"NVU101", 0x00, {"X'tal setting : IHRC"}},
      {"NVU101", 0x10, {"X'tal setting : 12MHz", "Security bit : Enable"}},
      {"NVU131", 0x62, {"X'tal setting : 16MHz", "Security bit : Disable"}},
      {"NVU161", 0xE2, {"X'tal setting : 4MHz X'tal ", "Security bit : Disable"}},
      {"NVU161", 0x40, {"Security bit : Enable"}},
      {"NVU181B", 0x21, {"X'tal setting : 12MHz", "Security bit : Enable"}},
      {"NVU121", 0x02, {"Security bit : Disable", "X'tal setting : IHRC"}},
      {"unknown", 0x72, {"X'tal setting : 6MHz", "Security bit : Disable"}},
  };
  for (const ReportCase& row : cases) {
    const int type = usbwriter::chips::ChipTypeOf(row.chip);
    // The buffer is sized to the chip type's NVF image, and code-option byte 6 is placed in its
    // second-to-last byte.
    std::vector<uint8_t> bytes(image::NvfImageBytesNeeded(type), 0);
    bytes[bytes.size() - 2] = row.optionByte6;
    // The expected lines differ by chip type, in their order too: NVU121 reports the security bit
    // first.
    EXPECT_EQ(image::CodeOptionReport(bytes, row.chip), row.lines)
        << row.chip << " " << int{row.optionByte6};
  }
}

TEST(BuiltInImage, ShippedResourcesMakeAOneImageProgrammerForNvm31x) {
  const auto loaded = image::LoadBuiltInImage(image::ShippedResources(), "90319031");
  ASSERT_TRUE(loaded);
  // The shipped resources give chip type 9 with a 64 KiB image and the shipped password.
  EXPECT_EQ(loaded->chipType, 9);
  EXPECT_EQ(loaded->image.size(), 0x10000u);
  EXPECT_EQ(loaded->productId, "5700");
  EXPECT_EQ(loaded->password, "90319031");
  EXPECT_EQ(loaded->chipNameLabel, "Chip Name: NVM31x");
  EXPECT_EQ(loaded->checksumLabel, "Hex Checksum: 8000");
  EXPECT_EQ(loaded->buildTimeLabel, "Build Time:");
  EXPECT_EQ(loaded->codeSecurityLevel, 0);
}

TEST(BuiltInImage, WhatLeavesTheToolInNormalMode) {
  struct Case {
    const char* chipName;
    std::size_t imageBytes;
    bool builtIn;
  };
  // NVU101 accepts 0x8400 bytes but not 0x8401, and NVM33x refuses 0x10001. The lowercase name is
  // refused whatever its size.
  const Case cases[] = {{"NVU101", 0x8400, true},
                        {"NVU101", 0x8401, false},
                        {"NVM33x", 0x10001, false},
                        {"nvu101", 0x100, false},
                        {"NVU133B", 0x5000, true}};
  for (const Case& row : cases) {
    image::BuiltInResources resources;
    resources.chipName = row.chipName;
    resources.image = std::vector<uint8_t>(row.imageBytes, 0x11);
    const auto loaded = image::LoadBuiltInImage(resources, "90319031");
    EXPECT_EQ(loaded.has_value(), row.builtIn) << row.chipName << " " << row.imageBytes;
    if (loaded) {
      EXPECT_EQ(loaded->checksumLabel, "NVF Checksum:");
    }
  }
  image::BuiltInResources noImage;
  noImage.chipName = "NVU101";
  // Resources with a chip name but no image give no built-in image.
  EXPECT_FALSE(image::LoadBuiltInImage(noImage, "90319031"));
}

}  // namespace
}  // namespace nvkit::test
