// 32-bit accesses to the target's debug and system registers through the debug port.
#pragma once

#include <array>

#include "sim/cortexm/cortexm_target.h"
#include "sim/probe/wire.h"

namespace nvkit::sim::probe {

inline bool ReadWord(CortexMTarget& target, uint32_t address, uint32_t& value) {
  std::array<uint8_t, 4> bytes{};
  if (!target.ReadMemory(address, bytes)) return false;
  value = GetU32(bytes, 0);
  return true;
}

inline bool WriteWord(CortexMTarget& target, uint32_t address, uint32_t value) {
  std::array<uint8_t, 4> bytes{};
  PutU32(bytes, 0, value);
  return target.WriteMemory(address, bytes);
}

}  // namespace nvkit::sim::probe
