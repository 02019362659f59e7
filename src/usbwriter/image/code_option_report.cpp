/*
 * Builds the report lines from two image bytes. One is the security byte, the seventh of the last
 * eight bytes. The other is the X'tal byte, at the word address from the chip type's first variant
 * record, doubled into a byte offset. The oscillator text comes from a per-type map keyed on the
 * X'tal byte masked by the variant's mask; a value not in the map adds no line.
 */
#include "usbwriter/image/code_option_report.h"

#include <map>

#include "usbwriter/chips/chip_tables.h"

namespace nvkit::usbwriter::image {

namespace {

using XtalTexts = std::map<int, std::string_view>;

constexpr std::size_t kSecurityByte = 6;  // of the 8 code-option bytes at the image's end

// 0 and 48 both mean 6MHz.
const XtalTexts kFirstFamilyXtal = {{0, "X'tal setting : 6MHz"},
                                    {48, "X'tal setting : 6MHz"},
                                    {16, "X'tal setting : 12MHz"},
                                    {32, "X'tal setting : 16MHz"}};
const XtalTexts kType6Xtal = {
    {0, "X'tal setting : IHRC 16MHz"},    {32, "X'tal setting : IHRC 16MHz + RTC"},
    {128, "X'tal setting : External RC"}, {160, "X'tal setting : External 32KHz"},
    {192, "X'tal setting : 12MHz X'tal"}, {224, "X'tal setting : 4MHz X'tal "}};
const XtalTexts kType12Xtal = {{0, "X'tal setting : Internal 16M IHRC"},
                               {16, "X'tal setting : Internal 16M IHRC"},
                               {32, "X'tal setting : 12MHz"},
                               {48, "X'tal setting : 16MHz"}};

std::string_view SecurityLine(bool disabled) {
  return disabled ? "Security bit : Disable" : "Security bit : Enable";
}

void AddXtalLine(const XtalTexts& texts, int selection, std::vector<std::string>& lines) {
  const auto found = texts.find(selection);
  if (found != texts.end()) lines.emplace_back(found->second);
}

}  // namespace

std::vector<std::string> CodeOptionReport(std::span<const uint8_t> image,
                                          std::string_view chipName) {
  const int type = chips::ChipTypeOf(chipName);
  const chips::VariantRecord& variant =
      chips::VariantRecordOf(chips::ChipTypeRecordOf(type).firstVariant);
  // size - 8 + 6 is the second-to-last byte; for a 0x8000-byte image, byte 0x7FFE.
  const uint8_t security = image[image.size() - 8 + kSecurityByte];
  // A word address becomes a byte offset: address 0x10 reads byte 0x20.
  const uint8_t xtal = image[2u * variant.xtalAddressOrEraseRepeat];
  const int selection = xtal & variant.xtalMask;
  // Disabled only when every bit of the variant's mask is set.
  const bool maskedDisabled = (security & variant.securityMask) == variant.securityMask;
  std::vector<std::string> lines;
  switch (type) {
    case 1:
    case 4:
    case 7:
    case 8:
      // These types test bit 0x02 directly, ignoring the variant's mask. They put the security
      // line first and always report IHRC.
      lines.emplace_back(SecurityLine((security & 0x02) != 0));
      lines.emplace_back("X'tal setting : IHRC");
      return lines;
    case 6:
      AddXtalLine(kType6Xtal, selection, lines);
      break;
    case 12:
      AddXtalLine(kType12Xtal, selection, lines);
      break;
    default:
      // For the remaining types a zero byte means IHRC, reported alone with no security line.
      if (xtal == 0) return {"X'tal setting : IHRC"};
      AddXtalLine(kFirstFamilyXtal, selection, lines);
      break;
  }
  // Types 6, 12 and the remaining types with a non-zero byte list the X'tal line, when found,
  // before the security line.
  lines.emplace_back(SecurityLine(maskedDisabled));
  return lines;
}

}  // namespace nvkit::usbwriter::image
