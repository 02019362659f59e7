// The emulated Cortex-M0: a Unicorn core run on its own thread in bounded chunks of
// instructions, with flash, SRAM, the flash controller and the debug units around it.
//
// Locking: one mutex guards the engine and every peripheral. The core thread holds it while a
// chunk runs; every other thread takes it through CallerMutex, which announces the caller in
// `waiters_` (also when a condition wait takes it back), and the core thread lets announced
// callers in before its next chunk, so no access waits longer than one chunk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "breakpoint_unit.h"
#include "cortexm_target.h"
#include "flash_controller.h"
#include "instrumentation_trace_unit.h"
#include "system_control_space.h"
#include "trace_port_unit.h"
#include "unicorn_core.h"
#include "watchpoint_unit.h"

namespace nvkit::sim {

class CortexMTargetImpl final : public CortexMTarget,
                                private CoreEvents,
                                private CoreControl,
                                private FlashCells {
 public:
  explicit CortexMTargetImpl(const CortexMConfig& config);
  ~CortexMTargetImpl() override;

  // Maps memory and peripherals and starts the core thread; false with `error` on failure.
  bool Start(std::string& error);

  bool ReadMemory(uint32_t address, std::span<uint8_t> out) override;
  bool WriteMemory(uint32_t address, std::span<const uint8_t> data) override;
  bool ReadCoreRegister(uint32_t selector, uint32_t& value) override;
  bool WriteCoreRegister(uint32_t selector, uint32_t value) override;
  bool IsHalted() const override;
  void Halt() override;
  bool Resume() override;
  bool Step() override;
  bool WaitForHalt(std::chrono::milliseconds timeout) override;
  void ResetAndHalt() override;
  void ResetAndRun() override;
  bool LoadFlash(uint32_t address, std::span<const uint8_t> data) override;
  uint64_t InstructionCount() const override { return instructions_.load(); }
  RoutineResult RunRoutine(const RoutineCall& call, std::chrono::milliseconds timeout) override;
  bool IsLockedUp() const override;
  std::string LastFault() const override;

 private:
  enum class RunState { kHalted, kRunning, kStepping, kLockedUp };

  class CallerMutex {
   public:
    explicit CallerMutex(const CortexMTargetImpl& target) : target_(target) {}
    void lock();
    void unlock() { target_.mutex_.unlock(); }

   private:
    const CortexMTargetImpl& target_;
  };

  std::unique_lock<CallerMutex> Lock() const;
  bool Executing() const { return state_ == RunState::kRunning || state_ == RunState::kStepping; }

  // Core thread.
  void CoreLoop();
  void RunChunk();
  void FinishChunk(uc_err result);
  bool SkipUnsupportedHint();
  bool IsSleepInstruction(uint32_t pc);
  std::optional<uint16_t> HalfwordAt(uint32_t address);

  // CoreEvents (core thread, lock held).
  bool BeforeInstruction(uint32_t pc) override;
  void OnDataAccess(uint32_t address, uint32_t size, bool write) override;
  void OnException(uint32_t exceptionNumber) override;
  uint32_t ReadPeripheral(uint32_t address, unsigned size) override;
  void WritePeripheral(uint32_t address, unsigned size, uint32_t value) override;

  // CoreControl (lock held).
  bool CoreHalted() const override { return state_ == RunState::kHalted; }
  bool CoreLockedUp() const override { return state_ == RunState::kLockedUp; }
  void HaltCore() override { EnterHalt(armv6m::dfsr::kHalted); }
  void ResumeCore(bool singleStep) override;
  bool TransferCoreRegister(uint32_t selector, bool write, uint32_t& value) override;
  void RequestSystemReset() override;

  // FlashCells (lock held).
  void ReadCells(uint32_t address, std::span<uint8_t> out) override;
  void WriteCells(uint32_t address, std::span<const uint8_t> data) override;

  // Lock held.
  void EnterHalt(uint32_t dfsrBits);
  void EnterFault(const std::string& what);
  void SystemReset();
  void RunAfterReset();
  bool DwtEnabled() const;
  uint32_t ReadPeripheralWord(uint32_t address, BusMaster master);
  void WritePeripheralWord(uint32_t address, uint32_t value, BusMaster master);
  bool InFlash(uint32_t address, size_t size) const;
  bool InRam(uint32_t address, size_t size) const;
  bool ReadPeripheralBytes(uint32_t address, std::span<uint8_t> out);
  bool WritePeripheralWords(uint32_t address, std::span<const uint8_t> data);

  const CortexMConfig config_;
  std::vector<uint8_t> flashCells_;  // the flash array behind the core's mapping: outlives it
  std::unique_ptr<UnicornCore> core_;
  SystemControlSpace scs_;
  BreakpointUnit breakpoints_;
  WatchpointUnit watchpoints_;
  FlashController flashController_;
  InstrumentationTraceUnit itm_;
  TracePortUnit tpiu_;

  mutable std::mutex mutex_;
  mutable std::atomic<int> waiters_{0};
  mutable std::condition_variable coreWake_;
  mutable CallerMutex callerMutex_{*this};
  std::condition_variable_any stateChanged_;
  std::thread thread_;
  bool quit_ = false;

  RunState state_ = RunState::kHalted;
  std::string lastFault_;
  std::atomic<uint64_t> instructions_{0};

  // State of the chunk being run (core thread).
  bool emulating_ = false;
  uint32_t budget_ = 0;
  uint32_t pendingHaltBits_ = 0;
  bool resetPending_ = false;
  std::string pendingFault_;
  uint32_t currentPc_ = 0;
};

}  // namespace nvkit::sim
