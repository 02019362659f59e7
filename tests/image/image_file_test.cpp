/*
 * Exercises ReadImageFile on files copied or created in a per-process temporary directory:
 * choosing the reader from the extension or else the contents, placing raw binaries at a given
 * base, letting an explicit Format win over the extension, prefixing errors with the file name,
 * and refusing files by size or type before they are read. ParseFormatName is checked on its own
 * at the end.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "fixture_files.h"
#include "image/image.h"

namespace nvkit::image {
namespace {

using testing::FixturePath;
using testing::ReadBytes;

class ImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps separate test processes out of each other's directory; TearDown deletes
    // it after every test, so each test starts empty.
    dir_ =
        std::filesystem::temp_directory_path() / ("nvkit_image_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path CopyFixtureAs(const char* fixture, const char* name) {
    // overwrite_existing keeps copy_file from failing when the name already exists in the
    // directory.
    std::filesystem::copy_file(FixturePath(fixture), dir_ / name,
                               std::filesystem::copy_options::overwrite_existing);
    return dir_ / name;
  }

  std::filesystem::path dir_;
};

TEST_F(ImageFileTest, ChoosesTheFormatByExtensionOrContents) {
  const std::vector<uint8_t> flash = ReadBytes(FixturePath("image_fixture.bin"));
  const struct {
    const char* fixture;
    const char* name;
  } cases[] = {{"image_fixture.elf", "a.axf"},
               {"image_fixture.hex", "a.HEX"},
               {"image_fixture.elf", "noext"},
               {"image_fixture.hex", "a.txt"},
               {"image_fixture.bin", "a.bin"}};
  for (const auto& c : cases) {
    ReadResult result = ReadImageFile(CopyFixtureAs(c.fixture, c.name));
    ASSERT_TRUE(result) << c.name << ": " << result.error;
    ASSERT_EQ(result.image->segments.size(), 1u) << c.name;
    EXPECT_EQ(result.image->segments[0].address, 0u) << c.name;
    EXPECT_EQ(result.image->segments[0].bytes, flash) << c.name;
  }
}

TEST_F(ImageFileTest, BinaryGoesToTheGivenBase) {
  ReadResult result =
      ReadImageFile(CopyFixtureAs("image_fixture.bin", "raw.dat"), Format::kBinary, 0x08000000);
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(result.image->segments[0].address, 0x08000000u);
  EXPECT_EQ(result.image->segments[0].bytes, ReadBytes(FixturePath("image_fixture.bin")));
}

TEST_F(ImageFileTest, ExplicitFormatOverridesTheExtension) {
  ReadResult result = ReadImageFile(CopyFixtureAs("image_fixture.hex", "x.bin"), Format::kIntelHex);
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(result.image->segments[0].bytes, ReadBytes(FixturePath("image_fixture.bin")));
}

TEST_F(ImageFileTest, ErrorsNameTheFile) {
  // An empty .bin and a file of plain words give the empty-binary and unknown-format errors;
  // missing.hex is never created.
  std::ofstream(dir_ / "empty.bin").close();
  std::ofstream(dir_ / "mystery") << "plain words";
  const struct {
    std::filesystem::path path;
    const char* expected;
  } cases[] = {{dir_ / "missing.hex", "missing.hex: cannot read the file"},
               {dir_ / "empty.bin", "empty.bin: binary file is empty"},
               {dir_ / "mystery", "mystery: unknown image format"}};
  for (const auto& c : cases) {
    ReadResult result = ReadImageFile(c.path);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find(c.expected), std::string::npos) << result.error;
  }
}

// Too large for the limit or for the address space a binary image claims: refused by its size,
// before it is read (the files are sparse).
TEST_F(ImageFileTest, OversizedFilesAreRefusedBeforeTheyAreRead) {
  const auto sparse = [this](const char* name, uint64_t size) {
    std::ofstream(dir_ / name).close();
    std::filesystem::resize_file(dir_ / name, size);
    return dir_ / name;
  };
  // 64 MiB is 67108864 bytes, so one more is the smallest size refused.
  const uint64_t overLimit = (uint64_t{64} << 20) + 1;
  // For top.bin, 0xFFFFF000 + 0x1001 = 0x100000001, one byte past 2^32; the directory and
  // /dev/zero are refused by file type instead.
  const struct {
    std::filesystem::path path;
    Format format;
    uint32_t base;
    std::string expected;
  } cases[] = {
      {sparse("huge.hex", overLimit), Format::kAuto, 0,
       "huge.hex: the file is 67108865 bytes, more than the 67108864 bytes allowed"},
      {sparse("huge.bin", overLimit), Format::kBinary, 0,
       "huge.bin: the file is 67108865 bytes, more than the 67108864 bytes allowed"},
      {sparse("top.bin", 0x1001), Format::kBinary, 0xFFFFF000,
       "top.bin: 4097 bytes at 0xFFFFF000 run past the 32-bit address space"},
      {dir_, Format::kAuto, 0, "not a regular file (a directory)"},
      {"/dev/zero", Format::kBinary, 0, "/dev/zero: not a regular file (a character device)"},
  };
  for (const auto& c : cases) {
    ReadResult result = ReadImageFile(c.path, c.format, c.base);
    EXPECT_FALSE(result) << c.path;
    EXPECT_NE(result.error.find(c.expected), std::string::npos) << result.error;
  }
  // 0x1000 bytes at 0xFFFFF000 end exactly at 2^32, which is accepted.
  EXPECT_TRUE(ReadImageFile(sparse("fits.bin", 0x1000), Format::kBinary, 0xFFFFF000));
}

// Matching ignores case, and an unsupported name yields nullopt rather than kAuto.
TEST(ImageFormatName, ParsesKnownNames) {
  EXPECT_EQ(ParseFormatName("HEX"), Format::kIntelHex);
  EXPECT_EQ(ParseFormatName("elf"), Format::kElf);
  EXPECT_EQ(ParseFormatName("bin"), Format::kBinary);
  EXPECT_EQ(ParseFormatName("auto"), Format::kAuto);
  EXPECT_EQ(ParseFormatName("srec"), std::nullopt);
}

}  // namespace
}  // namespace nvkit::image
