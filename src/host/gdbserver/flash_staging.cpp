/*
 * Records GDB's erases as a map of merged ranges and its writes as a list, accepting a write only
 * into space already erased. Ranges then builds one buffer per erased range, filled with its
 * region's erased value. It lays the writes over that buffer in the order they arrived, so later
 * writes overwrite earlier ones.
 */
#include "gdbserver/flash_staging.h"

#include <algorithm>
#include <iterator>

namespace nvkit::host::gdb {

const FlashBlocks* FlashStaging::RegionOf(uint32_t address, uint32_t length) const {
  for (const FlashBlocks& region : regions_) {
    const uint64_t end = uint64_t{region.start} + region.length;
    if (address >= region.start && uint64_t{address} + length <= end) return &region;
  }
  return nullptr;
}

bool FlashStaging::Erase(uint32_t address, uint32_t length) {
  const FlashBlocks* region = RegionOf(address, length);
  if (length == 0 || region == nullptr || region->blockSize == 0) return false;
  // Both the offset from the region start and the length must be whole blocks: with 4 KiB blocks,
  // an erase of 0x2000 at start+0x1000 passes, one at start+0x800 fails.
  if ((address - region->start) % region->blockSize != 0 || length % region->blockSize != 0) {
    return false;
  }
  uint64_t start = address;
  uint64_t end = start + length;
  // Merge with every range it touches.
  auto it = erased_.upper_bound(address);
  // Steps back to the preceding range when it reaches or touches the new start, so a range ending
  // exactly at `address` merges too.
  if (it != erased_.begin() && std::prev(it)->second >= start) --it;
  // Using `<=` merges a range that starts exactly at the new end: erasing 0x0 to 0x1000 and then
  // 0x1000 to 0x2000 leaves one range, 0x0 to 0x2000.
  while (it != erased_.end() && it->first <= end) {
    start = std::min<uint64_t>(start, it->first);
    end = std::max(end, it->second);
    it = erased_.erase(it);
  }
  erased_[static_cast<uint32_t>(start)] = end;
  return true;
}

bool FlashStaging::IsErased(uint32_t address, uint32_t length) const {
  auto it = erased_.upper_bound(address);
  if (it == erased_.begin()) return false;
  --it;
  // Only the one range starting at or before `address` is checked; because touching ranges are
  // merged, a span covered by erases lies within a single range.
  return uint64_t{address} + length <= it->second;
}

bool FlashStaging::Write(uint32_t address, const std::string& bytes) {
  const auto length = static_cast<uint32_t>(bytes.size());
  if (bytes.empty() || !IsErased(address, length)) return false;
  written_.push_back(StagedRange{address, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  return true;
}

std::vector<StagedRange> FlashStaging::Ranges() const {
  std::vector<StagedRange> ranges;
  for (const auto& [start, end] : erased_) {
    const FlashBlocks* region = RegionOf(start, 1);
    StagedRange range{start, std::vector<uint8_t>(end - start, region->erasedValue)};
    for (const StagedRange& write : written_) {
      // Each write lies wholly inside one erased range.
      if (write.address < start || write.address >= end) continue;
      std::copy(write.bytes.begin(), write.bytes.end(),
                range.bytes.begin() + (write.address - start));
    }
    ranges.push_back(std::move(range));
  }
  return ranges;
}

void FlashStaging::Clear() {
  erased_.clear();
  written_.clear();
}

}  // namespace nvkit::host::gdb
