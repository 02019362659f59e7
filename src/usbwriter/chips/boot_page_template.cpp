/*
 * Builds the fixed boot page image once and hands out a shared reference to it. BuildTemplate
 * starts from a page of 0xFF bytes, copies the 48-byte boot program to the front and the 52
 * descriptor bytes straight after it, and leaves every byte from offset 100 on erased. The vendor
 * id comes from the chip tables, and each 16-bit id is stored low byte first. BootPageTemplate
 * keeps the result in a function-local static, so the page is built on first use and every caller
 * shares the same bytes.
 */
#include "usbwriter/chips/boot_page_template.h"

#include <algorithm>
#include <initializer_list>

#include "usbwriter/chips/chip_tables.h"

namespace nvkit::usbwriter::chips {

namespace {

constexpr uint16_t kBootPageProductId = 0x7800;

// Boot program: jump to the ISP loop unless the user-mode flag is set, then the loop itself.
constexpr uint8_t kBootProgram[] = {
    0x02, 0x3E, 0x10, 0x00, 0x20, 0xB4, 0x3E, 0x0F, 0x12, 0x3E, 0x40, 0x80, 0xFE, 0x00, 0x00, 0x00,
    0x75, 0x81, 0x30, 0x75, 0xA8, 0x00, 0x90, 0x3F, 0x40, 0xE4, 0x93, 0xF5, 0xF0, 0xA3, 0xE4, 0x93,
    0xB4, 0x12, 0xF4, 0x12, 0x3E, 0x80, 0x80, 0xEF, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// kBootPageBytes must be at least 100, the 48 program bytes plus the 52 descriptor bytes, because
// both copies write without a bound.
std::array<uint8_t, kBootPageBytes> BuildTemplate() {
  std::array<uint8_t, kBootPageBytes> page{};
  // page{} alone would leave zeros; erased bytes must read as 0xFF.
  page.fill(0xFF);
  // `at` is left just past the program, at offset 48, where the descriptors begin.
  auto at = std::copy(std::begin(kBootProgram), std::end(kBootProgram), page.begin());
  // lo and hi give the two bytes of a 16-bit id, stored low byte first: 0x7800 becomes 0x00 and
  // then 0x78.
  const auto lo = [](uint16_t v) { return static_cast<uint8_t>(v); };
  const auto hi = [](uint16_t v) { return static_cast<uint8_t>(v >> 8); };
  // Device descriptor, then configuration, interface, HID and endpoint descriptors.
  const std::initializer_list<uint8_t> descriptors = {18,
                                                      0x01,
                                                      0x10,
                                                      0x01,
                                                      0x00,
                                                      0x00,
                                                      0x00,
                                                      0x08,
                                                      lo(kMakerVendorId),
                                                      hi(kMakerVendorId),
                                                      lo(kBootPageProductId),
                                                      hi(kBootPageProductId),
                                                      0x00,
                                                      0x01,
                                                      0x01,
                                                      0x02,
                                                      0x00,
                                                      0x01,
                                                      9,
                                                      0x02,
                                                      34,
                                                      0x00,
                                                      0x01,
                                                      0x01,
                                                      0x00,
                                                      0x80,
                                                      0x32,
                                                      9,
                                                      0x04,
                                                      0x00,
                                                      0x00,
                                                      0x01,
                                                      0x03,
                                                      0x00,
                                                      0x00,
                                                      0x00,
                                                      9,
                                                      0x21,
                                                      0x10,
                                                      0x01,
                                                      0x00,
                                                      0x01,
                                                      0x22,
                                                      0x1D,
                                                      0x00,
                                                      7,
                                                      0x05,
                                                      0x81,
                                                      0x03,
                                                      0x08,
                                                      0x00,
                                                      0x0A};
  // Fills offsets 48 through 99.
  std::copy(descriptors.begin(), descriptors.end(), at);
  // The rest of the fixed part stays erased, as the chip's own page does.
  return page;
}

}  // namespace

const std::array<uint8_t, kBootPageBytes>& BootPageTemplate() {
  // The static is initialised only on the first call, and the language guarantees that this
  // happens once even when first calls run concurrently; the returned reference stays valid until
  // the program ends.
  static const std::array<uint8_t, kBootPageBytes> page = BuildTemplate();
  return page;
}

}  // namespace nvkit::usbwriter::chips
