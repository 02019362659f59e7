// Hexadecimal digit values, either case.
#pragma once

namespace nvkit::rollgen {

// 0 to 15, or -1 when `c` is not a hex digit.
int HexDigitValue(char c);

}  // namespace nvkit::rollgen
