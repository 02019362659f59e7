// What the setup sheet's Flash Download page shows and what its buttons change, as plain rules a
// thin view sits on: the buttons' states come from the options word, every click changes the
// word at once, and the device list shows the identified chip's flash.
#pragma once

#include <cstdint>
#include <string>

#include "frame/driver51.h"
#include "link/adapter_link51.h"

namespace nvkit::nvprobe51 {

// The row the pages show without an adapter or a known chip.
inline constexpr const char* kNoDeviceFound = "No Device Found";

// The page's buttons by their control numbers.
enum class FlashPageButton : int {
  kProgram = 5004,
  kVerify = 5005,
  kEraseFullChip = 5042,
  kDoNotErase = 5043,
  kEraseCalibrated = 5045,  // hidden and disabled on the page
};

struct FlashPageChecks {
  bool eraseFullChip = false;
  bool doNotErase = false;
  bool eraseCalibrated = false;
  bool program = false;
  bool verify = false;
  bool operator==(const FlashPageChecks&) const = default;
};

// The checks the page starts with.
FlashPageChecks ChecksOf(uint32_t options);
// The options word after a click that left `button` checked or not.
uint32_t AfterClick(uint32_t options, FlashPageButton button, bool checked);

// One row of the device list: "Device Name", "Device Type", "Device Size", "Address Range".
struct FlashDeviceRow {
  std::string name;
  std::string type;
  std::string size;
  std::string range;
  bool operator==(const FlashDeviceRow&) const = default;
};

// The row for an identified chip; without one (null) the row "No Device Found".
FlashDeviceRow FlashDeviceRowOf(const ChipTableData* chip);
// The row each time the page becomes active: the chip identified afresh through the adapter.
FlashDeviceRow QueryFlashDeviceRow(Driver51& driver);

}  // namespace nvkit::nvprobe51
