// An emulated Cortex-M0 target as a debug probe sees it: memory through the debug access port,
// core registers through the debug core register selector, run control through DHCSR.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

namespace nvkit::sim {

struct FlashTiming {
  std::chrono::microseconds sectorErase{0};
  std::chrono::microseconds wordProgram{0};
};

struct CortexMConfig {
  uint32_t flashBase = 0x00000000;
  uint32_t flashSize = 128 * 1024;
  uint32_t sectorSize = 1024;
  uint32_t ramBase = 0x20000000;
  uint32_t ramSize = 16 * 1024;
  FlashTiming flashTiming{};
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

// All methods are thread-safe: the core runs on its own thread while probe requests arrive.
class CortexMTarget {
 public:
  static std::unique_ptr<CortexMTarget> Create(const CortexMConfig& config);
  virtual ~CortexMTarget() = default;

  // Debug-port memory access (flash, SRAM, flash controller, system control space, ROM table),
  // also while the core runs. False (a bus fault) for unmapped addresses.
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
};

}  // namespace nvkit::sim
