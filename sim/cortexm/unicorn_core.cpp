/*
 * Wraps one Unicorn engine opened in Thumb M-class mode with the Cortex-M0 model and routes its
 * callbacks to a CoreEvents object. Create opens the engine, selects the model and installs the
 * code, memory and interrupt hooks with the UnicornCore as user data, so each static hook reaches
 * events_. Peripheral windows map MMIO ranges whose callbacks turn the engine's window-relative
 * offset back into an absolute address. Run blocks until a hook or Stop calls uc_emu_stop, or the
 * engine fails.
 */
#include "unicorn_core.h"

namespace nvkit::sim {

std::unique_ptr<UnicornCore> UnicornCore::Create(CoreEvents& events, std::string& error) {
  uc_engine* engine = nullptr;
  uc_err result =
      uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &engine);
  if (result != UC_ERR_OK) {
    error = std::string("cannot create the Cortex-M engine: ") + uc_strerror(result);
    return nullptr;
  }
  // Owned by unique_ptr before the model is set, so each later failure path closes the engine
  // through the destructor.
  std::unique_ptr<UnicornCore> core(new UnicornCore(engine, events));
  result = uc_ctl_set_cpu_model(engine, UC_CPU_ARM_CORTEX_M0);
  if (result != UC_ERR_OK) {
    error = std::string("cannot select the Cortex-M0 model: ") + uc_strerror(result);
    return nullptr;
  }
  if (!core->InstallHooks()) {
    error = "cannot install the emulator hooks";
    return nullptr;
  }
  return core;
}

UnicornCore::~UnicornCore() {
  uc_close(engine_);
}

bool UnicornCore::InstallHooks() {
  // Each call overwrites the handle, as none is kept; the && chain stops at the first hook that
  // fails to install.
  uc_hook handle{};
  // begin > end: the hook covers every address.
  return uc_hook_add(engine_, &handle, UC_HOOK_CODE, reinterpret_cast<void*>(&OnCode), this, 1,
                     0) == UC_ERR_OK &&
         uc_hook_add(engine_, &handle, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                     reinterpret_cast<void*>(&OnMemory), this, 1, 0) == UC_ERR_OK &&
         uc_hook_add(engine_, &handle, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1,
                     0) == UC_ERR_OK;
}

bool UnicornCore::MapMemory(uint32_t base, uint32_t size, bool writable) {
  // Read-only regions still allow execution; writable ones get read, write and exec.
  const uint32_t permissions = writable ? UC_PROT_ALL : (UC_PROT_READ | UC_PROT_EXEC);
  return uc_mem_map(engine_, base, size, permissions) == UC_ERR_OK;
}

bool UnicornCore::MapHostMemory(uint32_t base, std::span<uint8_t> cells) {
  // The engine reads and runs the host bytes in place, and engine writes are refused by the
  // read-only protection, so the simulator changes cells directly and then calls
  // HostMemoryChanged.
  return uc_mem_map_ptr(engine_, base, cells.size(), UC_PROT_READ | UC_PROT_EXEC, cells.data()) ==
         UC_ERR_OK;
}

void UnicornCore::HostMemoryChanged(uint32_t address, uint32_t size) {
  // A zero size is skipped; the 64-bit sum keeps a range ending at the top of the address space
  // from wrapping.
  if (size != 0) uc_ctl_remove_cache(engine_, uint64_t{address}, uint64_t{address} + size);
}

bool UnicornCore::MapPeripheral(uint32_t base, uint32_t size) {
  // Each window is heap-allocated so its address stays fixed while windows_ grows, since the
  // engine holds that pointer as callback user data; it is pushed even if the mapping then fails.
  windows_.push_back(std::make_unique<PeripheralWindow>(PeripheralWindow{this, base}));
  PeripheralWindow* window = windows_.back().get();
  return uc_mmio_map(engine_, base, size, &OnPeripheralRead, window, &OnPeripheralWrite, window) ==
         UC_ERR_OK;
}

bool UnicornCore::ReadMemory(uint32_t address, std::span<uint8_t> out) {
  return uc_mem_read(engine_, address, out.data(), out.size()) == UC_ERR_OK;
}

bool UnicornCore::WriteMemory(uint32_t address, std::span<const uint8_t> data) {
  if (uc_mem_write(engine_, address, data.data(), data.size()) != UC_ERR_OK) {
    return false;
  }
  // The engine keeps translated code across writes that do not come from the core itself:
  // drop what covers the written bytes so that new code (a BKPT, a fresh image) takes effect.
  if (!data.empty()) {
    uc_ctl_remove_cache(engine_, uint64_t{address}, uint64_t{address} + data.size());
  }
  return true;
}

uint32_t UnicornCore::ReadRegister(int ucRegister) {
  uint32_t value = 0;
  // The engine's return code is ignored, so a register it cannot read yields 0.
  uc_reg_read(engine_, ucRegister, &value);
  return value;
}

void UnicornCore::WriteRegister(int ucRegister, uint32_t value) {
  uc_reg_write(engine_, ucRegister, &value);
}

uc_err UnicornCore::Run(uint32_t pc) {
  // Thumb addresses are even, so the end address is never reached: hooks decide when to stop.
  return uc_emu_start(engine_, pc, 0xFFFFFFFF, 0, 0);
}

void UnicornCore::Stop() {
  uc_emu_stop(engine_);
}

void UnicornCore::OnCode(uc_engine* engine, uint64_t address, uint32_t /*size*/, void* user) {
  auto* self = static_cast<UnicornCore*>(user);
  // Stopping here leaves the instruction at address unexecuted, so a later Run from that PC
  // resumes with it.
  if (!self->events_.BeforeInstruction(static_cast<uint32_t>(address))) {
    uc_emu_stop(engine);
  }
}

void UnicornCore::OnMemory(uc_engine* /*engine*/, uc_mem_type type, uint64_t address, int size,
                           int64_t /*value*/, void* user) {
  auto* self = static_cast<UnicornCore*>(user);
  // The stored value is not passed on: events see only where, how wide and whether it was a write.
  self->events_.OnDataAccess(static_cast<uint32_t>(address), static_cast<uint32_t>(size),
                             type == UC_MEM_WRITE);
}

void UnicornCore::OnInterrupt(uc_engine* engine, uint32_t number, void* user) {
  auto* self = static_cast<UnicornCore*>(user);
  self->events_.OnException(number);
  // The exception is not delivered to the core; it stops here and the target decides.
  uc_emu_stop(engine);
}

uint64_t UnicornCore::OnPeripheralRead(uc_engine* /*engine*/, uint64_t offset, unsigned size,
                                       void* user) {
  auto* window = static_cast<PeripheralWindow*>(user);
  // Adding the window base to the engine's in-window offset gives the absolute address
  // ReadPeripheral receives.
  return window->core->events_.ReadPeripheral(window->base + static_cast<uint32_t>(offset), size);
}

void UnicornCore::OnPeripheralWrite(uc_engine* /*engine*/, uint64_t offset, unsigned size,
                                    uint64_t value, void* user) {
  auto* window = static_cast<PeripheralWindow*>(user);
  // The value is truncated to 32 bits before WritePeripheral.
  window->core->events_.WritePeripheral(window->base + static_cast<uint32_t>(offset), size,
                                        static_cast<uint32_t>(value));
}

}  // namespace nvkit::sim
