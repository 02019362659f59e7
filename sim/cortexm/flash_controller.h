// The flash controller peripheral (register map in flash_controller_regs.h): the only way the
// contents of the simulated flash change after start-up.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "cortexm_target.h"

namespace nvkit::sim {

// The flash cells the controller changes; the target keeps them in the emulator's memory.
class FlashCells {
 public:
  virtual ~FlashCells() = default;
  virtual void ReadCells(uint32_t address, std::span<uint8_t> out) = 0;
  virtual void WriteCells(uint32_t address, std::span<const uint8_t> data) = 0;
};

class FlashController {
 public:
  FlashController(FlashCells& cells, const CortexMConfig& config);

  // Register access by offset from NVFC_BASE (word access).
  uint32_t ReadRegister(uint32_t offset);
  void WriteRegister(uint32_t offset, uint32_t value);

  // System reset: locked, status cleared, nothing pending.
  void Reset();

 private:
  using Clock = std::chrono::steady_clock;

  bool Busy() const { return Clock::now() < busyUntil_; }
  void Unlock(uint32_t key);
  void Execute(uint32_t command);
  bool CommandAllowed();
  void EraseSector();
  void EraseChip();
  void ProgramWord();
  void EraseRange(uint32_t address, uint32_t size);
  bool InFlash(uint32_t address, uint32_t size) const;

  FlashCells& cells_;
  uint32_t flashBase_;
  uint32_t flashSize_;
  uint32_t sectorSize_;
  FlashTiming timing_;
  uint32_t wornSector_;

  bool locked_ = true;
  bool firstKeySeen_ = false;
  uint32_t address_ = 0;
  uint32_t data_ = 0;
  uint32_t errors_ = 0;
  Clock::time_point busyUntil_{};
};

}  // namespace nvkit::sim
