// AG_Init's dispatcher by group and item.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>

namespace nvkit::nvprobe {

class Driver;

int32_t DispatchInit(Driver& driver, uint32_t code, void* argument);
// Capability and project hand-over exports.
uint32_t Capability(Driver& driver, uint32_t code, void* record);
uint32_t EnumerateProject(Driver& driver, AgProjectRecord* record, uint32_t code);

}  // namespace nvkit::nvprobe
