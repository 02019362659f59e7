// The port-operation table: the twenty target-access operations, filled at connect for the
// chosen port. Every operation returns 0 for success or a status code (1 for a failed exchange).
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>

namespace nvkit::nvprobe {

class Driver;

struct PortOperations {
  int (*readDp)(Driver&, uint8_t address, uint32_t* value);
  int (*writeDp)(Driver&, uint8_t address, uint32_t value);
  int (*readAp)(Driver&, uint8_t address, uint32_t* value);
  int (*writeAp)(Driver&, uint8_t address, uint32_t value);
  int (*readD32)(Driver&, uint32_t address, uint32_t* value);
  int (*writeD32)(Driver&, uint32_t address, uint32_t value);
  int (*readD16)(Driver&, uint32_t address, uint16_t* value);
  int (*writeD16)(Driver&, uint32_t address, uint16_t value);
  int (*readD8)(Driver&, uint32_t address, uint8_t* value);
  int (*writeD8)(Driver&, uint32_t address, uint8_t value);
  int (*readBlock)(Driver&, uint32_t address, uint8_t* data, uint32_t count);
  int (*writeBlock)(Driver&, uint32_t address, const uint8_t* data, uint32_t count);
  int (*verifyBlock)(Driver&, uint32_t address, uint8_t* data, uint32_t count);
  int (*readMemory)(Driver&, uint32_t* address, uint8_t* data, uint32_t count);
  int (*writeMemory)(Driver&, uint32_t* address, const uint8_t* data, uint32_t count);
  int (*verifyMemory)(Driver&, uint32_t* address, uint8_t* data, uint32_t count);
  int (*readRegisters)(Driver&, RgARMCM* core, RgARMFPU* fpu, uint64_t mask);
  int (*writeRegisters)(Driver&, const RgARMCM* core, const RgARMFPU* fpu, uint64_t mask);
  int (*runRoutine)(Driver&, const RgARMCM* registers);
  int (*routineResult)(Driver&, uint32_t* result);
};

// Largest count of the block operations.
inline constexpr uint32_t kMaxBlockBytes = 4096;

const PortOperations& SwdPortOperations();
const PortOperations& JtagPortOperations();

}  // namespace nvkit::nvprobe
