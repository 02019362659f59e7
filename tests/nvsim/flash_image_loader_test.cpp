/*
 * Tests that LoadImageIntoFlash writes each image segment at its own address in a freshly created
 * Cortex-M target with default configuration. It also tests that an image with a segment outside
 * flash is refused with a "lies outside flash" error, and that nothing is written, not even the
 * valid segments.
 */
#include "sim/nvsim/flash_image_loader.h"

#include <gtest/gtest.h>

namespace nvkit::sim::nvsim {
namespace {

std::vector<uint8_t> ReadFlash(CortexMTarget& target, uint32_t address, size_t size) {
  std::vector<uint8_t> bytes(size);
  EXPECT_TRUE(target.ReadMemory(address, bytes));
  return bytes;
}

TEST(FlashImageLoader, PutsEverySegmentAtItsAddress) {
  CortexMConfig config;
  std::string error;
  auto target = CortexMTarget::Create(config, error);
  ASSERT_TRUE(target) << error;
  // 0x1FFFC plus four bytes ends exactly at 0x20000, so the second segment fills the top of the
  // default flash without crossing its end.
  image::Image image{{{0x0, {1, 2, 3, 4}}, {0x1FFFC, {5, 6, 7, 8}}}};
  ASSERT_TRUE(LoadImageIntoFlash(*target, config, image, error)) << error;
  EXPECT_EQ(ReadFlash(*target, 0, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(ReadFlash(*target, 0x1FFFC, 4), (std::vector<uint8_t>{5, 6, 7, 8}));
}

TEST(FlashImageLoader, RefusesAnImageReachingOutsideFlashAndWritesNothing) {
  CortexMConfig config;
  std::string error;
  auto target = CortexMTarget::Create(config, error);
  ASSERT_TRUE(target) << error;
  // A snapshot of the first 16 bytes, so each refused load can be shown to have left flash
  // untouched.
  const std::vector<uint8_t> before = ReadFlash(*target, 0, 16);
  // 0x1FFFE plus four bytes crosses the end of flash by two bytes, while 0x20000000 lies wholly
  // past it.
  for (uint32_t badAddress : {0x1FFFEu, 0x20000000u}) {
    image::Image image{{{0x0, {1, 2, 3, 4}}, {badAddress, {5, 6, 7, 8}}}};
    EXPECT_FALSE(LoadImageIntoFlash(*target, config, image, error));
    EXPECT_NE(error.find("lies outside flash"), std::string::npos) << error;
    // The valid segment at 0 must not reach flash either, so the whole image is checked before any
    // byte is written.
    EXPECT_EQ(ReadFlash(*target, 0, 16), before) << std::hex << badAddress;
  }
}

}  // namespace
}  // namespace nvkit::sim::nvsim
