/*
 * Answers flash reads from 64-byte lines kept in a map keyed by line address. Read first checks
 * with RegionOf that the range lies wholly in one flash region. It refuses a read longer than a
 * line unless AllKept finds every line it touches already kept. It then walks line by line: Line
 * fetches each missing line from the target once, and Read copies out the slice it needs. Lines
 * stay kept until Invalidate clears them.
 */
#include "gdbserver/code_read_cache.h"

#include <algorithm>

namespace nvkit::host::gdb {

const FlashBlocks* CodeReadCache::RegionOf(uint32_t address, uint32_t length) const {
  // Widened to 64 bits so a range ending at the top of the address space, e.g. 0xFFFFFFC0 plus
  // 0x40, does not wrap to zero.
  const uint64_t last = uint64_t{address} + length;
  for (const FlashBlocks& region : flash_) {
    if (address >= region.start && last <= uint64_t{region.start} + region.length) return &region;
  }
  return nullptr;
}

// A line never reaches past its region: the bytes beyond may not be readable.
const std::array<uint8_t, CodeReadCache::kLineSize>* CodeReadCache::Line(const FlashBlocks& region,
                                                                         uint32_t lineAddress) {
  if (const auto kept = lines_.find(lineAddress); kept != lines_.end()) return &kept->second;
  const uint64_t first = std::max<uint64_t>(lineAddress, region.start);
  const uint64_t end =
      std::min<uint64_t>(uint64_t{lineAddress} + kLineSize, uint64_t{region.start} + region.length);
  std::array<uint8_t, kLineSize> line{};
  if (!read_(static_cast<uint32_t>(first), line.data() + (first - lineAddress),
             static_cast<uint32_t>(end - first))) {
    // A failed read keeps nothing, so a later Read tries the target again.
    return nullptr;
  }
  return &lines_.emplace(lineAddress, line).first->second;
}

bool CodeReadCache::AllKept(uint32_t address, std::size_t length) const {
  const uint64_t end = uint64_t{address} + length;
  for (uint64_t line = address - address % kLineSize; line < end; line += kLineSize) {
    if (!lines_.contains(static_cast<uint32_t>(line))) return false;
  }
  return true;
}

bool CodeReadCache::Read(uint32_t address, std::span<uint8_t> data) {
  if (data.empty()) return false;
  const FlashBlocks* region = RegionOf(address, static_cast<uint32_t>(data.size()));
  if (region == nullptr) return false;
  if (data.size() > kLineSize && !AllKept(address, data.size())) return false;
  for (std::size_t done = 0; done < data.size();) {
    const uint32_t at = address + static_cast<uint32_t>(done);
    const uint32_t lineAddress = at - at % kLineSize;
    const auto* line = Line(*region, lineAddress);
    if (line == nullptr) return false;
    const std::size_t count =
        std::min<std::size_t>(data.size() - done, lineAddress + kLineSize - at);
    std::copy_n(line->begin() + (at - lineAddress), count, data.begin() + done);
    done += count;
  }
  return true;
}

}  // namespace nvkit::host::gdb
