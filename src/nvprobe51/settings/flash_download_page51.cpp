/*
 * Turns the options word into the Flash Download page's check states and back. ChecksOf reads the
 * bits, and AfterClick returns the word a click leaves; nothing here stores the word. The
 * device-row functions describe the identified chip's flash from its chip table line.
 */
#include "settings/flash_download_page51.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>

#include "settings/options_word51.h"

namespace nvkit::nvprobe51 {
namespace {

constexpr const char* kOnChipFlash = "On-chip Flash";

// Sets or clears `bit` and leaves every other bit as it was.
uint32_t WithBit(uint32_t options, uint32_t bit, bool on) {
  return on ? options | bit : options & ~bit;
}

// The flash size item is hexadecimal ("4000" is 16 KiB); nothing for a size that is no number
// or zero, whose last address cannot be shown.
std::optional<uint32_t> FlashSizeOf(const std::string& text) {
  uint32_t size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size, 16);
  if (error != std::errc() || end == text.data() || size == 0) return std::nullopt;
  return size;
}

}  // namespace

FlashPageChecks ChecksOf(uint32_t options) {
  FlashPageChecks checks;
  checks.eraseCalibrated = (options & options51::kEraseCalibrated) != 0;
  checks.eraseFullChip = (options & options51::kEraseFullChip) != 0;
  // "Do not Erase" has no bit of its own: it reads as checked when both erase bits are clear.
  checks.doNotErase = (options & options51::kEraseBits) == 0;
  checks.program = (options & options51::kProgram) != 0;
  checks.verify = (options & options51::kVerify) != 0;
  return checks;
}

uint32_t AfterClick(uint32_t options, FlashPageButton button, bool checked) {
  switch (button) {
    // Each erase button first clears both erase bits, which keeps them exclusive. Unchecking one
    // leaves neither bit set, which reads as "Do not Erase".
    case FlashPageButton::kEraseFullChip:
      return WithBit(options & ~options51::kEraseBits, options51::kEraseFullChip, checked);
    case FlashPageButton::kDoNotErase:
      // Clears both erase bits whatever `checked` says.
      return options & ~options51::kEraseBits;
    case FlashPageButton::kEraseCalibrated:
      return WithBit(options & ~options51::kEraseBits, options51::kEraseCalibrated, checked);
    case FlashPageButton::kProgram:
      return WithBit(options, options51::kProgram, checked);
    case FlashPageButton::kVerify:
      return WithBit(options, options51::kVerify, checked);
  }
  // Reached only for a value outside the enum; the word comes back unchanged.
  return options;
}

FlashDeviceRow FlashDeviceRowOf(const ChipTableData* chip) {
  if (chip == nullptr) return FlashDeviceRow{kNoDeviceFound, "", "", ""};
  const std::optional<uint32_t> size = FlashSizeOf(chip->flashSize);
  return FlashDeviceRow{chip->deviceName, kOnChipFlash, chip->flashSize,
                        size ? fmt::format("0x00 - 0x{:x}", *size - 1) : ""};
}

FlashDeviceRow QueryFlashDeviceRow(Driver51& driver) {
  const bool found = driver.IdentifyChip() == Driver51::Identification::kChip;
  // Only a result of kChip gets its table line; any other identification shows "No Device Found".
  return FlashDeviceRowOf(found ? &driver.Link().ChipTable() : nullptr);
}

}  // namespace nvkit::nvprobe51
