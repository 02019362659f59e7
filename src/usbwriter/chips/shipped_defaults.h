// Settings the tool ships with, which the chip simulator also starts from.
#pragma once

namespace nvkit::usbwriter::chips {

// The ISP password the tool fills in at start: eight decimal digits, packed two per byte.
inline constexpr const char* kShippedIspPassword = "90319031";

}  // namespace nvkit::usbwriter::chips
