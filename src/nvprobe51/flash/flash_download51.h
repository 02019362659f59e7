// Flash download of the 8051 driver: AG_Init item 19 erases the chip, item 20 programs the IDE's
// download ranges and reads them back. Erase and programming are adapter commands; the options
// word chooses which steps run. Progress goes through the IDE's notification function, results
// to the output window.
#pragma once

#include <cstdint>

#include "frame/driver51.h"

namespace nvkit::nvprobe51 {

// The longest range that can be read back for comparison.
inline constexpr uint32_t kVerifyBufferSize = 80000;

// Item 19: sets the download flag and erases as the options word says. 0 when nothing was to be
// erased or the erase succeeded; 1 otherwise (the fatal flag is then set).
int32_t PrepareDownload(Driver51& driver);
// Item 20: program and verify as the options word says. 0, or 1 after the first failure; a
// failure here leaves the session running.
int32_t DownloadRanges(Driver51& driver);

}  // namespace nvkit::nvprobe51
