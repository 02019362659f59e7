// AG_MemAcc and AG_MemAtt over the memory image and the port's memory operations.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>

namespace nvkit::nvprobe {

class Driver;

// Types 1 (read data), 2 (write data), 3 (download), 4 (read code), 12 with a null record (full
// chip erase); others 3. A range running past 0xFFFFFFFF fails before any exchange. The
// record's address is the start; a failure leaves the failing address in both its address and
// result fields, success 0 in result.
uint32_t MemoryAccess(Driver& driver, uint32_t type, uint8_t* data, AgMemRange* range,
                      uint32_t count);
// Type 1 sets attribute words over a range, type 2 locates the attribute bytes of an address.
uint32_t MemoryAttributes(Driver& driver, uint32_t type, uint32_t value, AgMemRange* range);

}  // namespace nvkit::nvprobe
