/*
 * Tests hex-text parsing of ROM sizes, and reading the converter version and per-chip sizes from
 * an INI data file whose section names match without regard to case.
 */
#include "rollgen/rom_size_table.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace nvkit::rollgen {
namespace {

TEST(RomSizeTable, HexTextToBytes) {
  struct Case {
    const char* text;
    uint64_t bytes;
  };
  // Parsing stops at the first non-hex character ("12zz" gives 0x12) and accepts a 0x prefix.
  // Empty or digitless text gives 0, and digits that overflow saturate at UINT64_MAX.
  const Case cases[] = {
      {"2000", 0x2000}, {"10000", 0x10000}, {"ffff", 0xFFFF},
      {"0x1F", 0x1F},   {"12zz", 0x12},     {"", 0},
      {"zz", 0},        {"0", 0},           {"FFFFFFFFFFFFFFFFFFFF", UINT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHexSize(c.text), c.bytes) << c.text;
}

TEST(RomSizeTable, ReadsVersionAndChipSectionsWithoutRegardToCase) {
  const std::string ini = test::DataFile("Hex_RomSize.ini");
  EXPECT_EQ(ConverterVersion(ini), "2.10");
  const RomSize size = ReadRomSize(ini, "nvm0001");
  EXPECT_EQ(size.text, "0010");
  EXPECT_EQ(size.bytes, 0x10U);
  EXPECT_EQ(ReadRomSize(ini, "NOCHIP").bytes, 0U);
  EXPECT_EQ(ConverterVersion(test::DataFile("missing.ini")), "");
}

}  // namespace
}  // namespace nvkit::rollgen
