// The SW port's memory operations over the adapter's block transfers. Transfers are cut at
// 1,024-byte address boundaries; each block holds the busy flag for its whole transfer, so run
// control's status queries cannot come between its reports. A failure shows a box naming the
// function and the failing step ("SWD_ReadARMMem->MemOpt_TransStartAddr failed.\n"), then the
// address and what the adapter link saw, and answers kPortFailed. `address` parameters that are
// pointers advance with the bytes done, so after a failure they hold the address of the block that
// failed.
#pragma once

#include <cstdint>

namespace nvkit::nvprobe {

class PortHost;

// Transfers never cross a multiple of this.
inline constexpr uint32_t kTransferBoundary = 1024;

int SwdReadArmMem(PortHost& host, uint32_t* address, uint8_t* data, uint32_t count);
int SwdWriteArmMem(PortHost& host, uint32_t* address, const uint8_t* data, uint32_t count);
// Count not a multiple of 4 or above kMaxBlockBytes: 1 without any exchange.
int SwdWriteBlock(PortHost& host, uint32_t address, const uint8_t* data, uint32_t count);
// Reads the target's bytes into `data` (which holds the expected bytes), so that the caller's
// comparison sees what the target really holds.
int SwdVerifyArmMem(PortHost& host, uint32_t* address, uint8_t* data, uint32_t count);
// One 32-bit word (debug and trace registers) over the same transfers.
int SwdReadD32(PortHost& host, uint32_t address, uint32_t* value);
int SwdWriteD32(PortHost& host, uint32_t address, uint32_t value);

}  // namespace nvkit::nvprobe
