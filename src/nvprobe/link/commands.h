// The adapter's commands. Each returns success or failure and nothing else; the texts the user
// sees are chosen by the layers above. Commands marked "claims" take the busy flag themselves;
// memory transfers expect the caller to hold it for the whole transfer.
#pragma once

#include <cstdint>

#include "link/adapter_link.h"

namespace nvkit::nvprobe {

// Session (claims). Identify opens the adapter first and fills the link's identity; it returns
// the target identification code, or kNoTarget when no adapter opened or the exchange failed.
uint32_t Identify(AdapterLink& link);
bool SetSwdClock(AdapterLink& link, uint32_t clockCode);
bool ConnectTarget(AdapterLink& link);
bool HaltReset(AdapterLink& link);
bool RunningReset(AdapterLink& link);
// The reply is not examined.
void DisconnectTarget(AdapterLink& link);

// Run control (claims).
bool Go(AdapterLink& link);  // success sets the running word to 1
bool Stop(AdapterLink& link);
bool SingleStep(AdapterLink& link);
// Sets the running word from the reply (1 running, else 0); succeeds whatever the value.
bool QueryStatus(AdapterLink& link);
// Hardware breakpoint comparator `number` (counted from 1).
bool SetComparator(AdapterLink& link, uint8_t number, uint32_t value);

// Registers (claims). Adapter register numbers: 0-15 R0-R15, 16 xPSR, 17 MSP, 18 PSP, 19 the
// system-register bytes.
inline constexpr uint8_t kAdapterRegXpsr = 16;
// Reads `count` (at most 16) registers into `values`. Waits first while the running word is 1
// (bounded: fails when the target does not halt within kRunningWaitMs).
inline constexpr uint32_t kRunningWaitMs = 5000;
bool ReadRegValue(AdapterLink& link, uint8_t first, uint8_t count, uint32_t* values);
// Writes `count` (at most 15) values starting at register `first`.
bool WriteRegValue(AdapterLink& link, uint8_t first, uint8_t count, const uint32_t* values);

// RunCommand's registers, in wire order.
struct RoutineRegisters {
  uint32_t r0, r1, r2, r3, r9, sp, lr, pc, xpsr;
};
// Runs a routine on the target; ORs the reply's first word into the result word (claims).
// `timeoutMs` travels in bytes 38-41: the adapter stops the routine after that long, halts the
// core and says so in its reply; meanwhile it sends a "still running" report at least once per
// reply time-out, so the host waits as long as the routine may take and no longer for a silent
// adapter. 0 leaves the bound to the adapter (one reply time-out, no interim reports).
// Reply bytes 4-7 hold the routine state (kRoutine...).
inline constexpr uint32_t kRoutineEnded = 0;
inline constexpr uint32_t kRoutineStillRunning = 1;
inline constexpr uint32_t kRoutineStoppedAtTimeout = 2;
bool RunCommand(AdapterLink& link, const RoutineRegisters& registers, uint32_t timeoutMs = 0);
// RunCommand's two halves for exchanges overlapped with others (caller holds the busy flag):
// the request, and the reading of its replies (interim ones included) up to the routine's end,
// bounded from `sentTick` (platform::TickCount64 when the request went out); R0 in `r0`.
bool SendRunCommand(AdapterLink& link, const RoutineRegisters& registers, uint32_t timeoutMs);
bool ReadRunCommandReply(AdapterLink& link, uint32_t timeoutMs, uint64_t sentTick, uint32_t& r0);

// Memory transfers (caller holds the busy flag).
enum class TransferDirection : uint16_t { kRead = 0x0006, kWrite = 0x8006 };
bool MemOptTransStartAddr(AdapterLink& link, TransferDirection direction, uint32_t address);
bool MemOptTransEndCmd(AdapterLink& link, TransferDirection direction);
// Three-step read data phase: `count` bytes from the transfer into `out`, dropping the first
// `skip` bytes (out receives count - skip bytes).
bool MemOptReadMemData(AdapterLink& link, uint8_t* out, uint32_t count, uint32_t skip);
// Three-step write data phase: `count` bytes (a multiple of 4) in 60-byte reports.
bool MemOptWriteMemData(AdapterLink& link, const uint8_t* data, uint32_t count);
// Combined read of `count` bytes at `address` in 900-byte chunks, dropping `skip` bytes.
bool NewMemOptReadMemData(AdapterLink& link, uint32_t address, uint8_t* out, uint32_t count,
                          uint32_t skip);
// Combined write of `count` bytes at `address`: 56 bytes in the first report, 64 in each
// continuation, one reply after the last.
bool NewMemOptWriteMemData(AdapterLink& link, uint32_t address, const uint8_t* data,
                           uint32_t count);
// Its reports alone; the status reply is read later with ReadNewMemOptWriteStatus.
bool SendNewMemOptWriteMemData(AdapterLink& link, uint32_t address, const uint8_t* data,
                               uint32_t count);
bool ReadNewMemOptWriteStatus(AdapterLink& link);
// Reports a combined write of `count` bytes takes: 56 data bytes in the first, 64 in the others.
uint32_t CombinedWriteReports(uint32_t count);

// Sizes of the block commands.
inline constexpr uint32_t kCombinedReadChunk = 900;
inline constexpr uint32_t kThreeStepReadChunk = 64;
inline constexpr uint32_t kThreeStepWriteChunk = 60;
inline constexpr uint32_t kCombinedWriteFirst = 56;

}  // namespace nvkit::nvprobe
