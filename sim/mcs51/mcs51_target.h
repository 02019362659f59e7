// The NVE500 chip as its debug adapter sees it: the 8051 core running on its own thread, code
// breakpoints by address up to the chip's limit, and code flash that is erased as a whole and
// programmed only into erased bytes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <thread>

#include "sim/mcs51/mcs51_core.h"

namespace nvkit::sim::mcs51 {

// Optional flash timing model; zero durations take no time.
struct Mcs51FlashTiming {
  std::chrono::microseconds chipErase{0};
  std::chrono::microseconds byteProgram{0};
};

struct Mcs51Config {
  uint32_t flashSize = 0x4000;  // code flash from address 0 (at most 64 KiB)
  unsigned breakpointLimit = 4;
  Mcs51FlashTiming flashTiming{};
};

enum class BreakpointResult { kDone, kLimitReached };
enum class FlashResult { kDone, kOutsideFlash, kNotErased };

// All methods are thread-safe. After construction the core is halted at 0 with the flash erased.
class Mcs51Target {
 public:
  explicit Mcs51Target(const Mcs51Config& config);
  ~Mcs51Target();
  Mcs51Target(const Mcs51Target&) = delete;
  Mcs51Target& operator=(const Mcs51Target&) = delete;

  const Mcs51Config& Config() const { return config_; }

  // Runs until Halt or a breakpoint; a breakpoint at the PC it starts from is passed over.
  void Run();
  void Halt();
  // Executes one instruction; a running core is halted first and stays halted.
  void Step();
  bool Running() const { return running_; }
  // The 8051 reset: SFRs to their power-on values, PC 0, halted; memories keep their contents.
  void Reset();

  BreakpointResult SetBreakpoint(uint16_t address);
  void RemoveBreakpoint(uint16_t address);
  size_t BreakpointCount() const;

  // Erases the whole code flash to 0xFF.
  void EraseChip();
  // Programs `data` at `address`: refused, with nothing written, when it leaves the flash or
  // any byte there is not erased.
  FlashResult ProgramFlash(uint16_t address, std::span<const uint8_t> data);
  // Places an image without the programming rules (loading a file at start-up).
  bool LoadFlash(uint32_t address, std::span<const uint8_t> data);

  // Runs `access` on the core under the lock, also while it runs (the adapter's memory access).
  template <typename Access>
  auto WithCore(Access access) {
    std::lock_guard lock(mutex_);
    return access(*core_);
  }

  uint64_t InstructionCount() const;

 private:
  void RunLoop();
  void StopThread();

  const Mcs51Config config_;
  mutable std::mutex mutex_;
  std::unique_ptr<Mcs51Core> core_;
  std::set<uint16_t> breakpoints_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequest_{false};
  std::thread runner_;
};

}  // namespace nvkit::sim::mcs51
