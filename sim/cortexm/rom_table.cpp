#include "rom_table.h"

#include "coresight_identity.h"
#include "debug_registers.h"

namespace nvkit::sim {
namespace {

uint32_t Entry(uint32_t componentBase) {
  using namespace armv6m::coresight;
  return (componentBase - armv6m::kRomTableBase) | kRomEntryFormat32 | kRomEntryPresent;
}

}  // namespace

uint32_t ReadRomTable(uint32_t offset) {
  using namespace armv6m;
  const uint32_t entries[] = {Entry(kScsBase), Entry(kDwtBase), Entry(kFpbBase), 0};
  if (offset < sizeof(entries)) {
    return entries[offset / 4];
  }
  if (offset == coresight::kMemType) {
    return 1;  // system memory is present on this bus
  }
  return ReadIdentificationWord(kRomTableIdentity, offset).value_or(0);
}

}  // namespace nvkit::sim
