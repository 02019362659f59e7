// An emulated Cortex-M0 target as a debug probe sees it: memory through the debug access port,
// core registers through the debug core register selector, run control through DHCSR.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace nvkit::sim {

struct FlashTiming {
  std::chrono::microseconds sectorErase{0};
  std::chrono::microseconds wordProgram{0};
};

inline constexpr uint32_t kNoWornSector = 0xFFFFFFFF;

struct CortexMConfig {
  uint32_t flashBase = 0x00000000;
  uint32_t flashSize = 128 * 1024;
  uint32_t sectorSize = 1024;
  uint32_t ramBase = 0x20000000;
  uint32_t ramSize = 16 * 1024;
  FlashTiming flashTiming{};
  // A worn sector (any address in it): its erase fails with ERR_PROGRAM and changes nothing.
  uint32_t wornSector = kNoWornSector;
  // An ITM and a TPIU in the ROM table and the address map (a core without them by default).
  bool traceUnits = false;
};

// Debug core register selector numbers (ARMv6-M DCRSR.REGSEL).
enum CoreRegister : uint32_t {
  kRegR0 = 0,
  kRegSP = 13,
  kRegLR = 14,
  kRegPC = 15,
  kRegXPSR = 16,
  kRegMSP = 17,
  kRegPSP = 18,
  kRegSpecial = 20,  // CONTROL[31:24] FAULTMASK[23:16] BASEPRI[15:8] PRIMASK[7:0]
};

// A call of a routine on the target as a debugger makes it: the registers set before the core
// runs. The routine returns to `lr`, where a BKPT instruction halts the core.
struct RoutineCall {
  uint32_t r0 = 0;
  uint32_t r1 = 0;
  uint32_t r2 = 0;
  uint32_t r3 = 0;
  uint32_t r9 = 0;  // static base of the routine's data
  uint32_t sp = 0;
  uint32_t lr = 0;  // return address (Thumb bit set), holds a BKPT
  uint32_t pc = 0;  // entry (Thumb bit set)
  uint32_t xpsr = 0x01000000;
};

enum class RoutineOutcome {
  kReturned,         // halted on the BKPT at the return address; r0 is the result
  kHaltedElsewhere,  // halted somewhere else (another breakpoint, a watchpoint, a fault catch)
  kTimedOut,         // did not halt in time (or locked up); the core has been halted
  kNotHalted,        // the core was not halted, nothing was run
};

struct RoutineResult {
  RoutineOutcome outcome = RoutineOutcome::kNotHalted;
  uint32_t r0 = 0;
  uint32_t pc = 0;
};

// All methods are thread-safe: the core runs on its own thread while probe requests arrive.
// After Create the core is halted at its reset vector (SP and PC from the vector table).
// The DWT works only while DEMCR.DWTENA (bit 24) is set, as on the real core: a debugger (the
// probe's connect) sets it before it uses watchpoints or the cycle counter.
class CortexMTarget {
 public:
  static std::unique_ptr<CortexMTarget> Create(const CortexMConfig& config);
  // As above; on failure (bad sizes, overlapping regions, no emulator) `error` says why.
  static std::unique_ptr<CortexMTarget> Create(const CortexMConfig& config, std::string& error);
  virtual ~CortexMTarget() = default;

  // Debug-port memory access (flash, SRAM, flash controller, system control space, ROM table,
  // the trace units when configured), also while the core runs. False (a bus fault) for unmapped
  // addresses.
  virtual bool ReadMemory(uint32_t address, std::span<uint8_t> out) = 0;
  virtual bool WriteMemory(uint32_t address, std::span<const uint8_t> data) = 0;

  // Core registers; false while the core runs or for an unknown selector.
  virtual bool ReadCoreRegister(uint32_t selector, uint32_t& value) = 0;
  virtual bool WriteCoreRegister(uint32_t selector, uint32_t value) = 0;

  virtual bool IsHalted() const = 0;
  virtual void Halt() = 0;
  // Resumes from the current PC; false if not halted.
  virtual bool Resume() = 0;
  // Executes one instruction and halts again; false if not halted.
  virtual bool Step() = 0;
  // Waits until the core halts; false on time-out.
  virtual bool WaitForHalt(std::chrono::milliseconds timeout) = 0;
  // System reset: SP and PC from the vector table; then halted (ResetAndHalt) or running.
  virtual void ResetAndHalt() = 0;
  virtual void ResetAndRun() = 0;

  // Back door for the simulator's image loading: writes flash contents directly.
  virtual bool LoadFlash(uint32_t address, std::span<const uint8_t> data) = 0;
  // Instructions executed since creation (for speed figures).
  virtual uint64_t InstructionCount() const = 0;

  // Sets the registers of `call` (clearing DFSR first), runs the core and waits until it halts,
  // at most `timeout`; on time-out the core is halted. Requires a halted core.
  virtual RoutineResult RunRoutine(const RoutineCall& call, std::chrono::milliseconds timeout) = 0;
  // True while the core is stuck after a fault it cannot take (exceptions are not modelled);
  // DHCSR.S_LOCKUP shows the same. Halt() brings it into debug state at the faulting
  // instruction.
  virtual bool IsLockedUp() const = 0;
  // What put the core into lock-up last ("" if nothing did), for logs and messages.
  virtual std::string LastFault() const = 0;
};

}  // namespace nvkit::sim
