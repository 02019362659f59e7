// The flash the driver programs, as GDB's memory map shows it: each algorithm-table entry of the
// options text with the sector layout its flash algorithm describes.
#pragma once

#include <string>
#include <vector>

#include "gdbserver/target_description.h"

namespace nvkit::host::gdb {

// The regions sorted by address; an entry whose algorithm cannot be read is left out with a
// line in `problems` (GDB then treats that range as RAM and its writes fail clearly).
std::vector<FlashBlocks> FlashRegionsOf(const std::string& driverPath,
                                        const std::string& optionsText,
                                        std::vector<std::string>& problems);

}  // namespace nvkit::host::gdb
