// A run of equal flash sectors: what GDB's memory map calls a flash region with its block size.
#pragma once

#include <cstdint>

namespace nvkit::host::gdb {

struct FlashBlocks {
  uint32_t start = 0;
  uint32_t length = 0;
  uint32_t blockSize = 0;  // the erase unit
  uint8_t erasedValue = 0xFF;
};

}  // namespace nvkit::host::gdb
