/*
 * Serves single-register and whole-block register reads and writes over the driver's register
 * cache. Each entry point refuses while the driver is fatal or the target runs. SlotOf maps an
 * index to a word of the core or FPU block. That word is fetched from the target with
 * FillRegisters before it is read. A write edits a copy of the cached block and hands the copy to
 * WriteRegisters.
 */
#include "frame/register_access.h"

#include <cstring>
#include <optional>

#include "frame/driver.h"
#include "target/cached_memory.h"
#include "target/stack_pointers.h"

namespace nvkit::nvprobe {
namespace {

// Results handed back: 0 for success, kRefused for a refused call or any failed fill or write, and
// kUnknownType for an unrecognised access type. The PC sits in word 15 of the core block.
constexpr uint32_t kRefused = 1;
constexpr uint32_t kUnknownType = 3;
constexpr uint32_t kPcWord = 15;

// Where an AG_RegAcc index lives: a word of the core or FPU block and its valid-mask bits.
struct RegisterSlot {
  bool fpu;
  uint32_t word;
  uint64_t mask;
};

// Example: AG_REG_S0 + 3 gives FPU word 3, with mask kMaskFpuWord0 << 3. FPSCR is FPU word 32,
// after the 32 S words, and uses the whole FPU mask. Indices outside these ranges have no slot.
std::optional<RegisterSlot> SlotOf(uint32_t index) {
  if (index <= AG_REG_CORE_LAST) return RegisterSlot{false, index, 1ull << index};
  if (index == AG_REG_PC) return RegisterSlot{false, kPcWord, 1ull << kPcWord};
  if (index == AG_REG_FPSCR) return RegisterSlot{true, 32, kMaskFpu};
  if (index >= AG_REG_S0 && index <= AG_REG_S31) {
    const uint32_t n = index - AG_REG_S0;
    return RegisterSlot{true, n, kMaskFpuWord0 << n};
  }
  return std::nullopt;
}

// Each word is 4 bytes, so S3 lands at byte 12 of the FPU block and the PC at byte 60 of the core
// block.
uint8_t* WordAddress(RegisterCache& cache, const RegisterSlot& slot) {
  auto* block =
      slot.fpu ? reinterpret_cast<uint8_t*>(&cache.fpu) : reinterpret_cast<uint8_t*>(&cache.core);
  return block + 4 * slot.word;
}

// Register access is refused while the target runs (feature bit 1 is never set) or after a fatal
// error.
bool Refused(Driver& driver) {
  return driver.Fatal() || TargetRunning(driver);
}

uint32_t ReadSlot(Driver& driver, const RegisterSlot& slot, AgValue* value) {
  // The fill fetches only the registers in the slot's mask, so the cache word is current before it
  // is copied out.
  if (FillRegisters(driver, slot.mask) != 0) return kRefused;
  std::memcpy(&value->u32, WordAddress(driver.Registers(), slot), 4);
  return 0;
}

uint32_t WriteSlot(Driver& driver, const RegisterSlot& slot, const AgValue* value) {
  // The port writes the whole core block: its other words must be the target's, not stale ones.
  if (!slot.fpu && FillRegisters(driver, kMaskAllCore) != 0) return kRefused;
  RegisterCache& cache = driver.Registers();
  // The core block as it was before the edit is kept so AlignStackPointers can compare the edited
  // copy against it.
  const RgARMCM before = cache.core;
  std::memcpy(WordAddress(cache, slot), &value->u32, 4);
  RgARMCM core = cache.core;
  if (!slot.fpu) AlignStackPointers(core, before);
  const RgARMFPU fpu = cache.fpu;
  // Only the block that holds the slot is passed, together with the slot's mask; the other block
  // pointer is null.
  const uint32_t status = slot.fpu ? WriteRegisters(driver, nullptr, &fpu, slot.mask)
                                   : WriteRegisters(driver, &core, nullptr, slot.mask);
  return status == 0 ? 0 : kRefused;
}

}  // namespace

uint32_t RegisterAccess(Driver& driver, uint32_t type, uint32_t index, AgValue* value) {
  EntryGuard guard(driver);
  if (Refused(driver)) return kRefused;
  if (type != AG_REG_READ && type != AG_REG_WRITE) return kUnknownType;
  const std::optional<RegisterSlot> slot = SlotOf(index);
  // An index with no slot, or a null value, ends here with 0 and no access to the target.
  if (!slot || value == nullptr) return 0;
  return type == AG_REG_READ ? ReadSlot(driver, *slot, value) : WriteSlot(driver, *slot, value);
}

uint32_t AllRegisterAccess(Driver& driver, uint32_t type, void* buffer) {
  EntryGuard guard(driver);
  if (Refused(driver)) return kRefused;
  RegisterCache& cache = driver.Registers();
  switch (type) {
    case AG_ALL_READ:
      if (FillRegisters(driver, kMaskAllCore) != 0) return kRefused;
      std::memcpy(buffer, &cache.core, sizeof(RgARMCM));
      return 0;
    case AG_ALL_WRITE: {
      if (FillRegisters(driver, kMaskAllCore) != 0) return kRefused;
      RgARMCM core;
      std::memcpy(&core, buffer, sizeof(core));
      // The caller's block is aligned against the freshly filled cache before it is written.
      AlignStackPointers(core, cache.core);
      return WriteRegisters(driver, &core, nullptr, kMaskAllCore) == 0 ? 0 : kRefused;
    }
    case AG_ALL_READ_FPU:
      // The FPU block is filled completely before the whole block is copied to the caller.
      if (FillRegisters(driver, kMaskFpu) != 0) return kRefused;
      std::memcpy(buffer, &cache.fpu, sizeof(RgARMFPU));
      return 0;
    case AG_ALL_WRITE_FPU: {
      RgARMFPU fpu;
      std::memcpy(&fpu, buffer, sizeof(fpu));
      return WriteRegisters(driver, nullptr, &fpu, kMaskFpu) == 0 ? 0 : kRefused;
    }
    default:
      return kUnknownType;
  }
}

}  // namespace nvkit::nvprobe
