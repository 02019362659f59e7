// The settings a run may hand out values from: a typing slip in the file must not make two chips
// get one value, nor a value be logged that no chip receives. Checked before anything is
// programmed, by the window and usbwriter-cli alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "usbwriter/rolling/rolling_code.h"

namespace nvkit::usbwriter::rolling {

// The largest Word_Length a chip type takes (the smallest is 1): 8-bit types store 1 to 4 words
// of 4 digits, the 16 digits the dialog holds; 32-bit types always store 8 bytes and take the
// same range, which only tells the dialog how many digits to keep.
int MaxWordLength(int chipType);
// How many bits of the value reach a chip of `chipType` with `wordLength` words.
int ValueBits(int chipType, int wordLength);
// The largest value a chip of that kind holds.
uint64_t MaxValue(int chipType, int wordLength);
// The Count text of `value` as the settings file and the log keep it for the chip family.
std::string CountText(uint64_t value, int chipType, int wordLength);

// Nothing when the settings can hand out values; otherwise why not, naming the file and the key:
// Word_Length outside what the chip type takes, Count or Step not hexadecimal, Step 0, or a Count
// whose next value wraps past the bits the chip holds.
std::optional<std::string> SettingsProblem(const std::string& path,
                                           const RollingCodeSettings& settings, int chipType);

// A strictly hexadecimal text (1 to 16 digits) as a value; nothing otherwise.
std::optional<uint64_t> StrictHexValue(std::string_view text);

}  // namespace nvkit::usbwriter::rolling
