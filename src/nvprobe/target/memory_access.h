// AG_MemAcc and AG_MemAtt. The memory image with its caches is not part of this build yet:
// transfers answer as failed, attribute queries find no page.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>

namespace nvkit::nvprobe {

class Driver;

uint32_t MemoryAccess(Driver& driver, uint32_t type, uint8_t* data, AgMemRange* range,
                      uint32_t count);
uint32_t MemoryAttributes(Driver& driver, uint32_t type, uint32_t value, AgMemRange* range);

}  // namespace nvkit::nvprobe
