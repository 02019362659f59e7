/*
 * Finds the target's debug units at connect by reading CPUID and walking a CoreSight ROM table
 * through the port's memory operations. For each table entry, the unit's identification block is
 * read in one transfer and checked for the CoreSight preamble. Its part number decides which
 * DebugUnits base the entry fills. The FPB and DWT control registers then give the comparator
 * counts. ReadTargetWord and WriteTargetWord are the word transfers that run control also uses.
 */
#include "run/debug_units.h"

#include <fmt/format.h>

#include <array>
#include <cstring>

#include "target/port_operations.h"
#include "target/target_host.h"

namespace nvkit::nvprobe {
namespace {

constexpr uint32_t kComponentClassRomTable = 0x1;
constexpr uint32_t kRomEntryPresent = 1u << 0;
constexpr uint32_t kRomEntryOffsetMask = 0xFFFFF000;
constexpr uint32_t kMaxRomEntries = 64;

// CoreSight part numbers of the units run control and trace use.
constexpr uint32_t kPartScsM0 = 0x008;
constexpr uint32_t kPartDwtM0 = 0x00A;
constexpr uint32_t kPartBpuM0 = 0x00B;
constexpr uint32_t kPartScsM3 = 0x000;
constexpr uint32_t kPartDwtM3 = 0x002;
constexpr uint32_t kPartFpbM3 = 0x003;
constexpr uint32_t kPartItm = 0x001;
constexpr uint32_t kPartTpiu = 0x923;

struct ComponentId {
  bool identified = false;  // the block carries the CoreSight preamble
  uint32_t componentClass = 0;
  uint32_t partNumber = 0;
};

// The identification block at the end of a component's 4 KB: PID0-3 at 0xFE0, CID0-3 at 0xFF0,
// one byte in each word, least significant first. One read for all eight words.
constexpr uint32_t kIdBlockOffset = 0xFE0;
constexpr uint32_t kIdBlockWords = 8;

uint32_t IdBytes(const std::array<uint8_t, 4 * kIdBlockWords>& block, uint32_t firstWord) {
  uint32_t value = 0;
  // Takes the low byte of each of four consecutive words. Word 4 of the block is CID0, so
  // firstWord 4 yields the 32-bit CID.
  for (uint32_t i = 0; i < 4; ++i) value |= uint32_t{block[4 * (firstWord + i)]} << (8 * i);
  return value;
}

int ReadTargetBlock(TargetHost& host, uint32_t address, uint8_t* bytes, uint32_t count) {
  uint32_t at = address;
  return host.Ports().readMemory(host, &at, bytes, count);
}

// False when the read failed; `id` stays unidentified for a block without the preamble.
bool ReadComponentId(TargetHost& host, uint32_t base, ComponentId& id) {
  std::array<uint8_t, 4 * kIdBlockWords> block{};
  if (ReadTargetBlock(host, base + kIdBlockOffset, block.data(), block.size()) != 0) return false;
  const uint32_t pid = IdBytes(block, 0);
  const uint32_t cid = IdBytes(block, 4);
  id = ComponentId{};
  // The mask ignores the class nibble: a CID of 0xB105100D passes with class 1 (ROM table), and
  // 0xB105900D passes with class 9.
  if ((cid & 0xFFFF0FFF) != 0xB105000D) return true;  // the CoreSight preamble
  id.identified = true;
  id.componentClass = (cid >> 12) & 0xF;
  // The part number is PID0 plus the low nibble of PID1; for example, PID0 0x23 and PID1 0xB9 give
  // 0x923.
  id.partNumber = pid & 0xFFF;
  return true;
}

// Unrecognised parts are ignored, and a later unit with the same part replaces the base found
// earlier.
void Place(DebugUnits& units, uint32_t partNumber, uint32_t base) {
  switch (partNumber) {
    case kPartScsM0:
    case kPartScsM3:
      units.scsBase = base;
      break;
    case kPartDwtM0:
    case kPartDwtM3:
      units.dwtBase = base;
      break;
    case kPartBpuM0:
    case kPartFpbM3:
      units.fpbBase = base;
      break;
    case kPartItm:
      units.itmBase = base;
      break;
    case kPartTpiu:
      units.tpiuBase = base;
      break;
    default:
      break;
  }
}

// Entries are read a block at a time: a table lists a handful of units before its end marker.
constexpr uint32_t kRomEntriesPerRead = 16;

bool WalkRomTable(TargetHost& host, uint32_t romTable, DebugUnits& units) {
  ComponentId table;
  // Fails unless the block at romTable identifies as a ROM table, so a wrong address leaves every
  // base at 0.
  if (!ReadComponentId(host, romTable, table) || !table.identified ||
      table.componentClass != kComponentClassRomTable) {
    return false;
  }
  // Reads at most kMaxRomEntries (64) entries, in four reads of 16. A table with no end marker in
  // that range still counts as walked.
  for (uint32_t first = 0; first < kMaxRomEntries; first += kRomEntriesPerRead) {
    std::array<uint8_t, 4 * kRomEntriesPerRead> block{};
    if (ReadTargetBlock(host, romTable + 4 * first, block.data(), block.size()) != 0) return false;
    for (uint32_t i = 0; i < kRomEntriesPerRead; ++i) {
      uint32_t entry = 0;
      std::memcpy(&entry, &block[4 * i], 4);
      // A zero entry ends the table, even when the block read went past it.
      if (entry == 0) return true;
      // A clear bit 0 marks an entry whose unit is not present.
      if ((entry & kRomEntryPresent) == 0) continue;
      // The offset is signed and wraps in 32 bits: entry 0xFFF0F003 under table 0xE00FF000 gives
      // base 0xE000E000.
      const uint32_t base = romTable + (entry & kRomEntryOffsetMask);
      ComponentId id;
      // A unit that cannot be read is unknown, not absent: the walk fails.
      if (!ReadComponentId(host, base, id)) return false;
      // Units without the preamble are skipped, but they do not fail the walk.
      if (id.identified) Place(units, id.partNumber, base);
    }
  }
  return true;
}

bool ReadComparatorCounts(TargetHost& host, DebugUnits& units) {
  uint32_t value = 0;
  // An absent unit keeps a comparator count of 0.
  if (units.fpbBase != 0) {
    if (ReadTargetWord(host, units.fpbBase + debugregs::kFpCtrlOffset, value) != 0) return false;
    // NUM_CODE is split: bits 7:4 give its low four bits and bits 14:12 its upper three, so
    // FP_CTRL 0x41 gives 4.
    units.fpbComparators = ((value >> 4) & 0xF) | ((value >> 8) & 0x70);
  }
  if (units.dwtBase != 0) {
    if (ReadTargetWord(host, units.dwtBase + debugregs::kDwtCtrlOffset, value) != 0) return false;
    // NUMCOMP sits in bits 31:28, so the shift alone extracts it.
    units.dwtComparators = value >> debugregs::kDwtNumCompShift;
  }
  return true;
}

}  // namespace

std::string DebugUnits::CoreName() const {
  struct Part {
    uint32_t number;
    const char* name;
  };
  constexpr uint32_t kImplementerArm = 0x41;
  constexpr std::array<Part, 5> kParts{{{0xC20, "Cortex-M0"},
                                        {0xC60, "Cortex-M0+"},
                                        {0xC21, "Cortex-M1"},
                                        {0xC23, "Cortex-M3"},
                                        {0xC24, "Cortex-M4"}}};
  // For example, CPUID 0x410CC601 has implementer 0x41, part 0xC60, variant 0 and revision 1,
  // which gives "Cortex-M0+ r0p1".
  const uint32_t partNo = (cpuid >> 4) & 0xFFF;
  if ((cpuid >> 24) == kImplementerArm) {
    for (const Part& part : kParts) {
      if (part.number == partNo) {
        return fmt::format("{} r{}p{}", part.name, (cpuid >> 20) & 0xF, cpuid & 0xF);
      }
    }
  }
  return fmt::format("unknown (0x{:08X})", cpuid);
}

bool DiscoverDebugUnits(TargetHost& host, uint32_t romTable, DebugUnits& units) {
  // The units are reset first, so after a failure they hold only what was read before it.
  units = DebugUnits{};
  if (ReadTargetWord(host, debugregs::kCpuid, units.cpuid) != 0) return false;
  // The walk must succeed before the counts are read, because reading the counts needs the FPB and
  // DWT bases the walk fills in.
  return WalkRomTable(host, romTable, units) && ReadComparatorCounts(host, units);
}

int ReadTargetWord(TargetHost& host, uint32_t address, uint32_t& value) {
  std::array<uint8_t, 4> bytes{};
  uint32_t at = address;
  const int status = host.Ports().readMemory(host, &at, bytes.data(), 4);
  // value is written only on success; after a failure the caller's value is left as it was.
  if (status == 0) std::memcpy(&value, bytes.data(), 4);
  return status;
}

int WriteTargetWord(TargetHost& host, uint32_t address, uint32_t value) {
  std::array<uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &value, 4);
  uint32_t at = address;
  return host.Ports().writeMemory(host, &at, bytes.data(), 4);
}

}  // namespace nvkit::nvprobe
