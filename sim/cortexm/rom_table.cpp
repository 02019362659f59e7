/*
 * Serves the ROM table's entry list, memory-type word and identification words for offsets within
 * its window.
 */
#include "rom_table.h"

#include <span>

#include "coresight_identity.h"
#include "debug_registers.h"

namespace nvkit::sim {
namespace {

uint32_t Entry(uint32_t componentBase) {
  using namespace armv6m::coresight;
  // The offset is taken modulo 2^32 from the ROM table, so components below it get large values.
  // The SCS gives 0xFFF0F000 | 3 = 0xFFF0F003.
  return (componentBase - armv6m::kRomTableBase) | kRomEntryFormat32 | kRomEntryPresent;
}

}  // namespace

uint32_t ReadRomTable(uint32_t offset, bool withTraceUnits) {
  using namespace armv6m;
  const uint32_t plain[] = {Entry(kScsBase), Entry(kDwtBase), Entry(kFpbBase), 0};
  const uint32_t traced[] = {Entry(kScsBase), Entry(kDwtBase),  Entry(kFpbBase),
                             Entry(kItmBase), Entry(kTpiuBase), 0};
  const std::span<const uint32_t> entries =
      withTraceUnits ? std::span<const uint32_t>(traced) : std::span<const uint32_t>(plain);
  // Also covers the zero terminator. An unaligned offset reads the word it falls in.
  if (offset < entries.size_bytes()) {
    return entries[offset / 4];
  }
  if (offset == coresight::kMemType) {
    return 1;  // system memory is present on this bus
  }
  return ReadIdentificationWord(kRomTableIdentity, offset).value_or(0);
}

}  // namespace nvkit::sim
