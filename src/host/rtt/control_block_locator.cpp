#include "rtt/control_block_locator.h"

#include <algorithm>
#include <vector>

#include "rtt/control_block.h"

namespace nvkit::host::rtt {
namespace {

constexpr uint32_t kChunk = 1024;

}  // namespace

std::optional<uint32_t> ScanForControlBlock(MemoryPort& memory, const ScanRange& range) {
  // Chunks overlap by the ID's length, so an ID across a chunk boundary is found.
  const uint64_t end = uint64_t{range.start} + range.size;
  std::vector<uint8_t> chunk;
  for (uint64_t at = range.start; at < end; at += kChunk) {
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(kChunk + kIdLength, end - at));
    chunk.resize(count);
    if (!memory.Read(static_cast<uint32_t>(at), chunk)) return std::nullopt;
    if (auto found = FindId(static_cast<uint32_t>(at), chunk)) return found;
  }
  return std::nullopt;
}

}  // namespace nvkit::host::rtt
