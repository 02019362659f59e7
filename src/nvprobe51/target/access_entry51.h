// The access entry points: memory, attributes and registers.
#pragma once

#include <nvkit/agdi.h>

#include "frame/driver51.h"

namespace nvkit::nvprobe51 {

uint32_t MemoryAccess(Driver51& driver, uint32_t type, uint8_t* data, AgMemRange* range,
                      uint32_t count);
uint32_t MemoryAttributes(Driver51& driver, uint32_t type, uint32_t value, AgMemRange* range);
uint32_t RegisterAccess(Driver51& driver, uint32_t type, uint32_t index, AgValue* value);
uint32_t AllRegisterAccess(Driver51& driver, uint32_t type);

}  // namespace nvkit::nvprobe51
