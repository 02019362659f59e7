// AG_RegAcc and AG_AllReg over the register cache.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>

namespace nvkit::nvprobe {

class Driver;

uint32_t RegisterAccess(Driver& driver, uint32_t type, uint32_t index, AgValue* value);
uint32_t AllRegisterAccess(Driver& driver, uint32_t type, void* buffer);

}  // namespace nvkit::nvprobe
