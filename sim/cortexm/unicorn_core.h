// A thin owner of one Unicorn engine set up as a Cortex-M0: memory regions, memory-mapped
// peripheral windows and the hooks the target needs. Not thread-safe; the target serialises.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace nvkit::sim {

// What the engine reports while it runs (all called on the thread inside Run).
class CoreEvents {
 public:
  // Before each instruction; returning false stops the core before executing it.
  virtual bool BeforeInstruction(uint32_t pc) = 0;
  virtual void OnDataAccess(uint32_t address, uint32_t size, bool write) = 0;
  // An exception the core raised (BKPT, undefined instruction, invalid state, SVC ...).
  virtual void OnException(uint32_t exceptionNumber) = 0;
  virtual uint32_t ReadPeripheral(uint32_t address, unsigned size) = 0;
  virtual void WritePeripheral(uint32_t address, unsigned size, uint32_t value) = 0;

 protected:
  ~CoreEvents() = default;
};

class UnicornCore {
 public:
  // QEMU's exception number for BKPT.
  static constexpr uint32_t kExceptionBreakpoint = 7;

  // Nothing when the engine cannot be created (the error text says why).
  static std::unique_ptr<UnicornCore> Create(CoreEvents& events, std::string& error);
  ~UnicornCore();
  UnicornCore(const UnicornCore&) = delete;
  UnicornCore& operator=(const UnicornCore&) = delete;

  bool MapMemory(uint32_t base, uint32_t size, bool writable);
  // Read-only memory backed by `cells` (which must outlive the core), changed in place by the
  // simulator: a store through the engine would flip the protection twice per write, and each
  // flip rebuilds the engine's memory map.
  bool MapHostMemory(uint32_t base, std::span<uint8_t> cells);
  // After host memory mapped at `address` changed: drops code translated from it.
  void HostMemoryChanged(uint32_t address, uint32_t size);
  bool MapPeripheral(uint32_t base, uint32_t size);

  bool ReadMemory(uint32_t address, std::span<uint8_t> out);
  // Also discards translated code of the written range.
  bool WriteMemory(uint32_t address, std::span<const uint8_t> data);
  uint32_t ReadRegister(int ucRegister);
  void WriteRegister(int ucRegister, uint32_t value);

  // Runs from `pc` (bit 0 = Thumb state) until a hook stops it; the engine's error code.
  uc_err Run(uint32_t pc);
  void Stop();

 private:
  struct PeripheralWindow {
    UnicornCore* core;
    uint32_t base;
  };

  UnicornCore(uc_engine* engine, CoreEvents& events) : engine_(engine), events_(events) {}
  bool InstallHooks();

  static void OnCode(uc_engine* engine, uint64_t address, uint32_t size, void* user);
  static void OnMemory(uc_engine* engine, uc_mem_type type, uint64_t address, int size,
                       int64_t value, void* user);
  static void OnInterrupt(uc_engine* engine, uint32_t number, void* user);
  static uint64_t OnPeripheralRead(uc_engine* engine, uint64_t offset, unsigned size, void* user);
  static void OnPeripheralWrite(uc_engine* engine, uint64_t offset, unsigned size, uint64_t value,
                                void* user);

  uc_engine* engine_;
  CoreEvents& events_;
  std::vector<std::unique_ptr<PeripheralWindow>> windows_;
};

}  // namespace nvkit::sim
