// AG_Init, DllUv3Cap and EnumUv351 of the 8051 driver.
#pragma once

#include <nvkit/agdi.h>

#include "frame/driver51.h"

namespace nvkit::nvprobe51 {

int32_t DispatchInit(Driver51& driver, uint32_t code, void* argument);
uint32_t Capability(Driver51& driver, uint32_t code, void* record);
uint32_t EnumerateProject(Driver51& driver, AgProjectRecord* record, uint32_t code);

}  // namespace nvkit::nvprobe51
