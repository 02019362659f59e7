/*
 * Reads, writes and verifies target memory through the session's AccessMemory. Each failure prints
 * one stderr line with the driver's result and the range's address after the call as the failing
 * address, both shown in the family's notation. VerifyTarget drops the driver's caches before
 * reading back.
 */
#include "commands/target_memory.h"

#include <fmt/format.h>

#include <algorithm>

#include "commands/space_address.h"

namespace nvkit::host {
namespace {

// 2^32 held in 64 bits, so the end of a range can be computed without wrapping.
constexpr uint64_t kAddressSpace = uint64_t{1} << 32;

void PrintFailure(IdeSession& session, const char* what, uint32_t count, uint32_t address,
                  uint32_t result, const AgMemRange& range) {
  const uint32_t family = session.Family();
  fmt::print(stderr, "nvdebug: {} {} bytes at {} failed (driver result {}, failing address {})\n",
             what, count, TargetAddressText(family, address), result,
             TargetAddressText(family, range.address));
}

}  // namespace

bool RangeFits(uint32_t address, uint64_t count) {
  // The address is widened to 64 bits by count. 0xFFFFFFF0 + 0x10 equals the limit and fits, while
  // + 0x11 does not.
  if (address + count <= kAddressSpace) return true;
  fmt::print(stderr, "nvdebug: {} bytes at 0x{:08X} run past the end of the address space\n", count,
             address);
  return false;
}

std::optional<std::vector<uint8_t>> ReadTarget(IdeSession& session, uint32_t address,
                                               uint32_t count) {
  std::vector<uint8_t> bytes(count);
  // PrintFailure reports range.address as it stands after the call.
  AgMemRange range{address, 0, 0, nullptr};
  const uint32_t result = session.AccessMemory(AG_MEM_READ, bytes.data(), count, range);
  if (result != AG_MEM_OK) {
    PrintFailure(session, "reading", count, address, result, range);
    return std::nullopt;
  }
  return bytes;
}

bool WriteTarget(IdeSession& session, uint32_t type, uint32_t address,
                 std::span<const uint8_t> bytes) {
  // The call gets a buffer of its own rather than the caller's const bytes.
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  const auto count = static_cast<uint32_t>(data.size());
  AgMemRange range{address, 0, 0, nullptr};
  const uint32_t result = session.AccessMemory(type, data.data(), count, range);
  if (result != AG_MEM_OK) {
    PrintFailure(session, type == AG_MEM_DOWNLOAD ? "downloading" : "writing", count, address, result,
                 range);
    return false;
  }
  return true;
}

bool VerifyTarget(IdeSession& session, uint32_t address, std::span<const uint8_t> expected,
                  std::string_view source) {
  // Without this the read-back could come from the driver's cache of the write and compare equal
  // regardless of the target.
  session.InvalidateCaches();
  const auto bytes = ReadTarget(session, address, static_cast<uint32_t>(expected.size()));
  if (!bytes) return false;
  // Both ranges have the same length, because the read asked for expected.size() bytes.
  const auto [got, wanted] = std::mismatch(bytes->begin(), bytes->end(), expected.begin());
  if (got == bytes->end()) return true;
  fmt::print(stderr, "nvdebug: verify failed at {}: target 0x{:02X}, {} 0x{:02X}\n",
             TargetAddressText(session.Family(),
                               address + static_cast<uint32_t>(got - bytes->begin())),
             *got, source, *wanted);
  return false;
}

}  // namespace nvkit::host
