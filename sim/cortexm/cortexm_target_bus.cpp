// The target's buses: the debugger's memory accesses and the core's accesses to peripherals,
// decoded into flash, SRAM and the peripheral windows.
#include <algorithm>

#include "cortexm_target_impl.h"
#include "peripheral_map.h"
#include "platform/little_endian.h"
#include "rom_table.h"

namespace nvkit::sim {

// The subtraction form keeps address + size from overflowing. With flashBase 0 and flashSize
// 0x20000, address 0x1FFFC passes with size 4 (4 <= 4) and fails with size 8. An access ending
// exactly at the end of flash is accepted.
bool CortexMTargetImpl::InFlash(uint32_t address, size_t size) const {
  return address >= config_.flashBase && address - config_.flashBase <= config_.flashSize &&
         size <= config_.flashSize - (address - config_.flashBase);
}

// Same bounds rule as InFlash, applied to the SRAM region.
bool CortexMTargetImpl::InRam(uint32_t address, size_t size) const {
  return address >= config_.ramBase && address - config_.ramBase <= config_.ramSize &&
         size <= config_.ramSize - (address - config_.ramBase);
}

bool CortexMTargetImpl::ReadMemory(uint32_t address, std::span<uint8_t> out) {
  // The caller lock makes the core thread stop between chunks, so the access never overlaps
  // running instructions.
  auto lock = Lock();
  // Flash and SRAM are read straight from the emulator's memory. Every other address is decoded as
  // a peripheral window, where a miss returns false as a bus fault.
  if (InFlash(address, out.size()) || InRam(address, out.size())) {
    return core_->ReadMemory(address, out);
  }
  return ReadPeripheralBytes(address, out);
}

bool CortexMTargetImpl::WriteMemory(uint32_t address, std::span<const uint8_t> data) {
  auto lock = Lock();
  // Only SRAM is stored directly. Any other address must be a whole-word, aligned write into a
  // peripheral window.
  if (InRam(address, data.size())) {
    return core_->WriteMemory(address, data);
  }
  // Flash changes only through its controller: a direct store is a bus fault.
  return WritePeripheralWords(address, data);
}

// Places an image without the flash controller, so there is no erase or program timing. The whole
// range must lie in flash, or nothing is written.
bool CortexMTargetImpl::LoadFlash(uint32_t address, std::span<const uint8_t> data) {
  auto lock = Lock();
  if (!InFlash(address, data.size())) return false;
  WriteCells(address, data);
  return true;
}

void CortexMTargetImpl::ReadCells(uint32_t address, std::span<uint8_t> out) {
  // The offset is taken relative to flashBase and is not range-checked here, so address and size
  // must lie inside flashCells_.
  const auto cells = std::span(flashCells_).subspan(address - config_.flashBase, out.size());
  std::copy(cells.begin(), cells.end(), out.begin());
}

void CortexMTargetImpl::WriteCells(uint32_t address, std::span<const uint8_t> data) {
  std::copy(data.begin(), data.end(), flashCells_.begin() + (address - config_.flashBase));
  // flashCells_ is the emulator's host-mapped flash, so the core is told which byte range changed.
  core_->HostMemoryChanged(address, static_cast<uint32_t>(data.size()));
}

bool CortexMTargetImpl::ReadPeripheralBytes(uint32_t address, std::span<uint8_t> out) {
  const auto window = FindPeripheral(address, config_.traceUnits);
  // The whole access must fit in one peripheral window. The 64-bit sums keep address + size from
  // wrapping past 4 GiB.
  if (!window || uint64_t{address} + out.size() > uint64_t{window->base} + kPeripheralWindowSize) {
    return false;
  }
  uint32_t word = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const uint32_t byteAddress = address + static_cast<uint32_t>(i);
    // Each aligned word is read once and its bytes are taken little-endian. Reading 3 bytes at
    // base+2 takes bytes 2 and 3 of the word at base, then byte 0 of the word at base+4.
    if (i == 0 || (byteAddress & 3) == 0) {
      word = ReadPeripheralWord(byteAddress & ~3u, BusMaster::kDebugger);
    }
    out[i] = static_cast<uint8_t>(word >> (8 * (byteAddress & 3)));
  }
  return true;
}

bool CortexMTargetImpl::WritePeripheralWords(uint32_t address, std::span<const uint8_t> data) {
  const auto window = FindPeripheral(address, config_.traceUnits);
  const uint64_t end = uint64_t{address} + data.size();
  // Debugger writes must be whole, word-aligned words inside one window. Anything else fails
  // before any word is written.
  if (!window || end > uint64_t{window->base} + kPeripheralWindowSize || (address & 3) != 0 ||
      data.size() % 4 != 0) {
    return false;
  }
  for (size_t i = 0; i < data.size(); i += 4) {
    WritePeripheralWord(address + static_cast<uint32_t>(i), platform::GetU32(&data[i]),
                        BusMaster::kDebugger);
  }
  return true;
}

// Shared by the debugger's and the core's buses. Only the system control space receives the bus
// master, and an unmapped address reads as zero.
uint32_t CortexMTargetImpl::ReadPeripheralWord(uint32_t address, BusMaster master) {
  const auto window = FindPeripheral(address, config_.traceUnits);
  if (!window) {
    return 0;
  }
  const uint32_t offset = address - window->base;
  switch (window->peripheral) {
    case Peripheral::kFlashController:
      return flashController_.ReadRegister(offset);
    case Peripheral::kSystemControl:
      return scs_.ReadRegister(offset, master);
    case Peripheral::kWatchpointUnit:
      return watchpoints_.ReadRegister(offset);
    case Peripheral::kBreakpointUnit:
      return breakpoints_.ReadRegister(offset);
    case Peripheral::kRomTable:
      // The ROM table's entries depend on whether trace units are configured.
      return ReadRomTable(offset, config_.traceUnits);
    case Peripheral::kInstrumentationTrace:
      return itm_.ReadRegister(offset);
    case Peripheral::kTracePort:
      return tpiu_.ReadRegister(offset);
  }
  return 0;
}

void CortexMTargetImpl::WritePeripheralWord(uint32_t address, uint32_t value, BusMaster master) {
  const auto window = FindPeripheral(address, config_.traceUnits);
  if (!window) {
    return;
  }
  const uint32_t offset = address - window->base;
  switch (window->peripheral) {
    case Peripheral::kFlashController:
      flashController_.WriteRegister(offset, value);
      break;
    case Peripheral::kSystemControl:
      scs_.WriteRegister(offset, value, master);
      break;
    case Peripheral::kWatchpointUnit:
      watchpoints_.WriteRegister(offset, value);
      break;
    case Peripheral::kBreakpointUnit:
      breakpoints_.WriteRegister(offset, value);
      break;
    // The ROM table is read-only, so writes are dropped.
    case Peripheral::kRomTable:
      break;
    case Peripheral::kInstrumentationTrace:
      itm_.WriteRegister(offset, value);
      break;
    case Peripheral::kTracePort:
      tpiu_.WriteRegister(offset, value);
      break;
  }
}

// Serves the core's narrow loads. A byte load at base+3 reads the word at base, shifts it right by
// 24 and masks it with 0xFF.
uint32_t CortexMTargetImpl::ReadPeripheral(uint32_t address, unsigned size) {
  const uint32_t word = ReadPeripheralWord(address & ~3u, BusMaster::kCore);
  const uint32_t shifted = word >> (8 * (address & 3));
  // Size 4 skips the mask because shifting 1u by 32 bits is undefined.
  return size >= 4 ? shifted : shifted & ((1u << (8 * size)) - 1);
}

void CortexMTargetImpl::WritePeripheral(uint32_t address, unsigned size, uint32_t value) {
  // Peripheral registers take word writes only; narrower stores are ignored.
  if (size == 4 && (address & 3) == 0) {
    WritePeripheralWord(address, value, BusMaster::kCore);
  }
}

}  // namespace nvkit::sim
