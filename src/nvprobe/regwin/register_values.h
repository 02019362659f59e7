// What the register window shows: the display copy of the core and FPU blocks, each item's value
// taken from it, the value texts, and the rule that marks changed items.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <string>

namespace nvkit::nvprobe {

struct DisplayCopy {
  RgARMCM core{};
  RgARMFPU fpu{};
};

// Converts a cycle count to seconds; null when the IDE offers no conversion.
using CyclesToSeconds = double (*)(uint64_t cycles);

// The item's value: a register word, a field of xPSR or FPSCR, a system-register byte, a derived
// flag (mode, privilege, stack), the IT state or the 64-bit cycle count; 0 for other items.
uint64_t ItemValue(uint16_t number, const DisplayCopy& copy);
// The value text of an item holding `value` (at most 31 characters).
std::string ItemText(uint16_t number, uint64_t value, CyclesToSeconds toSeconds);
// The IT state's text ("Disabled", "???", "ITTE NE", ...).
std::string ItTextOf(uint8_t state);

// Formats the item from the display copy: rewrites its text when the value changed (or the text
// is empty) and keeps its changed and refreshed flags and its previous value.
void FormatItem(AgRegisterItem& item, const DisplayCopy& copy, CyclesToSeconds toSeconds);

}  // namespace nvkit::nvprobe
