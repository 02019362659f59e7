// The memory image (valid bits, attribute words, the new-page rule, invalidate and free),
// AG_MemAtt over it, and the plan of a download around the flash ranges.
#include "target/memory_image.h"

#include <gtest/gtest.h>

#include "frame/driver.h"
#include "frame/memory_access.h"
#include "options/options_string.h"
#include "scripted_port.h"
#include "target/code_download.h"

namespace nvkit::nvprobe {
namespace {

// Copies `count` attribute bytes starting at `address`. Returns an empty vector when the address
// has no page.
std::vector<uint8_t> Attributes(MemoryImage& image, uint32_t address, std::size_t count) {
  const uint8_t* bytes = image.AttributeBytes(address);
  if (bytes == nullptr) return {};
  return std::vector<uint8_t>(bytes, bytes + count);
}

// kValid shows as 0x10 on bytes 0x20000106 to 0x20000108. Byte 0x20000105 has no valid bit, so a
// lookup starting there fails. A lookup of zero bytes succeeds even where no page exists.
TEST(MemoryImage, StoreMarksBytesValidAndANewPageGetsAttributeWord7) {
  MemoryImage image;
  const uint8_t data[3] = {0x11, 0x22, 0x33};
  image.Store(0x20000106, data, 3);
  // The word holding the first byte stored (0x20000104) gets 7, 0, 0, 0 besides the valid bits.
  EXPECT_EQ(Attributes(image, 0x20000104, 8),
            (std::vector<uint8_t>{7, 0, 0x10, 0x10, 0x10, 0, 0, 0}));
  uint8_t out[3] = {};
  EXPECT_TRUE(image.Lookup(0x20000106, out, 3));
  EXPECT_EQ(out[2], 0x33);
  EXPECT_FALSE(image.Lookup(0x20000105, out, 3)) << "one byte without its valid bit";
  EXPECT_FALSE(image.Lookup(0x30000000, out, 1)) << "no page";
  EXPECT_TRUE(image.Lookup(0x30000000, out, 0));
}

// The first store runs from 0xFFFC across the page edge into 0x10000. That byte is the first
// stored on its new page, so it gets 7 | kValid. The second store ends exactly at the top of the
// 32-bit space.
TEST(MemoryImage, StoreAcrossPagesAndTheTopOfTheAddressSpace) {
  MemoryImage image;
  const std::vector<uint8_t> data(8, 0xAB);
  image.Store(0x0000FFFC, data.data(), 8);
  image.Store(0xFFFFFFFC, data.data(), 4);
  std::vector<uint8_t> out(8);
  EXPECT_TRUE(image.Lookup(0x0000FFFC, out.data(), 8));
  EXPECT_TRUE(image.Lookup(0xFFFFFFFC, out.data(), 4));
  EXPECT_EQ(Attributes(image, 0x00010000, 1), std::vector<uint8_t>{7 | MemoryImage::kValid});
}

// The word 0x0C000300 is ORed in per byte: byte 1 gets 3 and byte 3 gets 0x0C. Byte 0 keeps 7 from
// the new page. InvalidateAll removes only the valid bits, so the lookup then fails. Free removes
// the page.
TEST(MemoryImage, InvalidateKeepsOtherAttributeBitsAndFreeDropsEverything) {
  MemoryImage image;
  const uint8_t data[4] = {1, 2, 3, 4};
  image.Store(0x1000, data, 4);
  image.SetAttributeWords(0x1000, 4, 0x0C000300);
  image.InvalidateAll();
  EXPECT_EQ(Attributes(image, 0x1000, 4), (std::vector<uint8_t>{7, 3, 0, 0x0C}));
  uint8_t out[4] = {};
  EXPECT_FALSE(image.Lookup(0x1000, out, 1));
  image.Free();
  EXPECT_EQ(image.AttributeBytes(0x1000), nullptr);
}

// Bytes 0x2002 to 0x2007 touch the words at 0x2000 and 0x2004. Each gets 0x100, which is 1 in its
// byte 1, and byte 0 of 0x2000 also holds the page's 7. The word at 0x2008 stays zero. A value of
// 0 clears the word instead.
TEST(MemoryImage, AttributeWordsAreOredPerWordOrClearedByZero) {
  MemoryImage image;
  image.SetAttributeWords(0x2002, 6, 0x100);  // words 0x2000 and 0x2004
  EXPECT_EQ(Attributes(image, 0x2000, 12),
            (std::vector<uint8_t>{7, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  image.SetAttributeWords(0x2000, 4, 0);
  EXPECT_EQ(Attributes(image, 0x2000, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

class MemoryAttributeEntry : public ::testing::Test {
 protected:
  // The memory-while-running feature is on, so the attribute calls below are not refused.
  MemoryAttributeEntry() { driver.Session().features = kFeatureMemoryWhileRunning; }
  testing::ScriptedPort port;
  Driver driver{port};
};

// AG_ATT_SET with attribute 5 overwrites the range's result of 99 with 0. Locating 0x20000013
// returns the attribute bytes stored for 0x20000010, whose first byte is 7 | 5. An address without
// a page sets the pointer to null. No attribute call talks to the adapter.
TEST_F(MemoryAttributeEntry, SetsAndLocatesAttributes) {
  AgMemRange range{0x20000010, 99, 8, nullptr};
  EXPECT_EQ(MemoryAttributes(driver, AG_ATT_SET, 5, &range), 0u);
  EXPECT_EQ(range.result, 0u);
  AgMemRange locate{0x20000013, 0, 0, nullptr};
  EXPECT_EQ(MemoryAttributes(driver, AG_ATT_LOCATE, 0, &locate), 0u);
  ASSERT_NE(locate.attributes, nullptr);
  EXPECT_EQ(locate.attributes, driver.Memory().AttributeBytes(0x20000010));
  EXPECT_EQ(*static_cast<uint8_t*>(locate.attributes), 7 | 5);

  AgMemRange none{0x30000000, 0, 0, reinterpret_cast<void*>(1)};
  EXPECT_EQ(MemoryAttributes(driver, AG_ATT_LOCATE, 0, &none), 0u);
  EXPECT_EQ(none.attributes, nullptr);
  EXPECT_TRUE(port.Sent().empty());
}

// The call fails after a fatal error. It also fails while the target runs without the
// memory-while-running feature. Neither failure creates a page.
TEST_F(MemoryAttributeEntry, RefusedAfterAFatalErrorOrWhileRunningWithoutMemoryAccess) {
  AgMemRange range{0x20000010, 0, 4, nullptr};
  driver.SetFatal();
  EXPECT_EQ(MemoryAttributes(driver, AG_ATT_SET, 5, &range), 1u);
  driver.Session().fatal = false;
  driver.Session().features = 0;
  driver.Session().running = true;
  EXPECT_EQ(MemoryAttributes(driver, AG_ATT_SET, 5, &range), 1u);
  EXPECT_EQ(driver.Memory().AttributeBytes(0x20000010), nullptr);
}

struct PlanCase {
  const char* name;
  const char* options;
  uint32_t address;
  uint32_t count;
  std::vector<DownloadPart> parts;
};

class DownloadPlan : public ::testing::TestWithParam<PlanCase> {};

// Each -FS and -FL option reads as an index digit followed by a hex value. The expected parts are
// the address, length pieces of the download that lie outside every flash range.
TEST_P(DownloadPlan, WritesOnlyOutsideTheFlashRanges) {
  const DriverOptions options = ParseOptions("", GetParam().options, nullptr);
  EXPECT_EQ(PartsOutsideFlash(options, GetParam().address, GetParam().count), GetParam().parts);
}

// AroundOneRange: flash 0x100..0x200 cuts 0x80..0x280 into 0x80+0x80 and 0x200+0x80.
// OverlappingRanges: flash 0x100..0x200 and 0x180..0x280 leave 0..0x100 and 0x280..0x400. -FN0
// makes the listed entry count for nothing. A range ending at 2^32 leaves only 0xFFFFFE00+0x100.
INSTANTIATE_TEST_SUITE_P(
    Ranges, DownloadPlan,
    ::testing::Values(
        PlanCase{"NoAlgorithms", "", 0x100, 0x40, {{0x100, 0x40}}},
        PlanCase{"AllInFlash", "-FN1 -FF0a -FS00 -FL020000", 0x100, 0x40, {}},
        PlanCase{"AroundOneRange",
                 "-FN1 -FF0a -FS0100 -FL0100",
                 0x80,
                 0x200,
                 {{0x80, 0x80}, {0x200, 0x80}}},
        PlanCase{"OverlappingRanges",
                 "-FN2 -FF0a -FS0100 -FL0100 -FF1b -FS1180 -FL1100",
                 0,
                 0x400,
                 {{0, 0x100}, {0x280, 0x180}}},
        PlanCase{"EntriesBeyondTheCountAreIgnored", "-FN0 -FF0a -FS00 -FL020000", 0, 8, {{0, 8}}},
        PlanCase{"RangeAtTheTopOfTheAddressSpace",
                 "-FN1 -FF0a -FS0FFFFFF00 -FL0100",
                 0xFFFFFE00,
                 0x200,
                 {{0xFFFFFE00, 0x100}}}),
    [](const ::testing::TestParamInfo<PlanCase>& param) { return param.param.name; });

}  // namespace
}  // namespace nvkit::nvprobe
