// The port-operation table: the twenty target-access operations, filled at connect for the
// chosen port. Every operation returns 0 for success or a status code (kPortFailed for a failed
// exchange or an operation this driver does not have). Operations see their driver only as a
// PortHost.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>

#include "target/port_host.h"

namespace nvkit::nvprobe {

inline constexpr int kPortFailed = 1;

struct PortOperations {
  int (*readDp)(PortHost&, uint8_t address, uint32_t* value);
  int (*writeDp)(PortHost&, uint8_t address, uint32_t value);
  int (*readAp)(PortHost&, uint8_t address, uint32_t* value);
  int (*writeAp)(PortHost&, uint8_t address, uint32_t value);
  int (*readD32)(PortHost&, uint32_t address, uint32_t* value);
  int (*writeD32)(PortHost&, uint32_t address, uint32_t value);
  int (*readD16)(PortHost&, uint32_t address, uint16_t* value);
  int (*writeD16)(PortHost&, uint32_t address, uint16_t value);
  int (*readD8)(PortHost&, uint32_t address, uint8_t* value);
  int (*writeD8)(PortHost&, uint32_t address, uint8_t value);
  int (*readBlock)(PortHost&, uint32_t address, uint8_t* data, uint32_t count);
  int (*writeBlock)(PortHost&, uint32_t address, const uint8_t* data, uint32_t count);
  int (*verifyBlock)(PortHost&, uint32_t address, uint8_t* data, uint32_t count);
  int (*readMemory)(PortHost&, uint32_t* address, uint8_t* data, uint32_t count);
  int (*writeMemory)(PortHost&, uint32_t* address, const uint8_t* data, uint32_t count);
  int (*verifyMemory)(PortHost&, uint32_t* address, uint8_t* data, uint32_t count);
  int (*readRegisters)(PortHost&, RgARMCM* core, RgARMFPU* fpu, uint64_t mask);
  int (*writeRegisters)(PortHost&, const RgARMCM* core, const RgARMFPU* fpu, uint64_t mask);
  // Waits up to `timeoutMs` for the routine's end (never less than the adapter's reply time-out).
  int (*runRoutine)(PortHost&, const RgARMCM* registers, uint32_t timeoutMs);
  int (*routineResult)(PortHost&, uint32_t* result);
};

// Largest count of the block operations.
inline constexpr uint32_t kMaxBlockBytes = 4096;

const PortOperations& SwdPortOperations();
const PortOperations& JtagPortOperations();

}  // namespace nvkit::nvprobe
