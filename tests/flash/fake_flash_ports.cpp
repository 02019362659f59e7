/*
 * Gives the flash tests a RAM image at a base address: accesses outside it return 1, and in
 * corrupt mode each written byte has bit 0 flipped.
 */
#include "fake_flash_ports.h"

#include <algorithm>

namespace nvkit::test {

int RamTarget::ReadMemory(uint32_t address, uint8_t* data, uint32_t count) {
  // Summing in 64 bits keeps a large count from wrapping around.
  if (address < base_ || address - base_ + uint64_t{count} > ram_.size()) return 1;
  std::copy_n(ram_.begin() + (address - base_), count, data);
  return 0;
}

int RamTarget::WriteMemory(uint32_t address, const uint8_t* data, uint32_t count) {
  if (address < base_ || address - base_ + uint64_t{count} > ram_.size()) return 1;
  for (uint32_t i = 0; i < count; ++i) {
    ram_[address - base_ + i] = corrupt_ ? static_cast<uint8_t>(data[i] ^ 1) : data[i];
  }
  return 0;
}

std::vector<uint8_t> RamTarget::Bytes(uint32_t address, uint32_t count) const {
  const auto from = ram_.begin() + (address - base_);
  return std::vector<uint8_t>(from, from + count);
}

}  // namespace nvkit::test
