/*
 * Keeps one attribute map per slot, looked up under a mutex. Find and Create hand out pointers
 * into maps that never move once made, and only FreeAll removes them. SetAttribute goes through
 * Create, so setting creates maps, and PrepareForConnect uses it to cover code, xdata and data.
 */
#include "target/attribute_maps.h"

#include "target/memory_spaces.h"

namespace nvkit::nvprobe51 {
namespace {

constexpr uint32_t kCodeBank0 = 0xFF000000;
constexpr uint32_t kXdataBank0 = 0x01000000;
constexpr uint32_t kIdataBase = 0xF3000000;  // data and idata share one slot

void Apply(uint16_t& word, uint16_t value) {
  word = static_cast<uint16_t>((word & kAttrKept) | value);
}

}  // namespace

uint16_t* AttributeMaps::Find(uint32_t address) {
  std::lock_guard lock(mutex_);
  const auto found = maps_.find(DecodeAddress(address).slot);
  // The returned pointer outlives the lock. The unique_ptr keeps the map's address fixed until
  // FreeAll.
  return found == maps_.end() ? nullptr : &(*found->second)[address & 0xFFFF];
}

uint16_t* AttributeMaps::Create(uint32_t address) {
  std::lock_guard lock(mutex_);
  std::unique_ptr<Map>& map = maps_[DecodeAddress(address).slot];
  if (!map) map = std::make_unique<Map>();
  return &(*map)[address & 0xFFFF];
}

void AttributeMaps::SetAttribute(uint32_t address, uint32_t count, uint16_t value) {
  for (uint32_t i = 0; i < count; ++i) {
    // Wraps within the 64 KiB bank: from 0x0100FFFF, a count of 2 touches 0x0100FFFF and then
    // 0x01000000, never the next bank.
    const uint32_t at = (address & 0xFFFF0000) | ((address + i) & 0xFFFF);
    Apply(*Create(at), value);
  }
}

void AttributeMaps::PrepareForConnect() {
  SetAttribute(kCodeBank0, 0x10000, kAttrCode);
  SetAttribute(kXdataBank0, 0x10000, kAttrDataOrXdata);
  // Data and idata share one slot, so 256 words cover both.
  SetAttribute(kIdataBase, kByteSpaceSize, kAttrDataOrXdata);
}

void AttributeMaps::FreeAll() {
  std::lock_guard lock(mutex_);
  maps_.clear();
}

}  // namespace nvkit::nvprobe51
