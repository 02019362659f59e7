/*
 * Places the analysed breakpoints in the target and removes them again. An execution breakpoint
 * goes into RAM as a BKPT halfword, confirmed by a read-back, or into an FPB comparator image kept
 * in RunBookkeeping and sent through the adapter's comparator command. An access breakpoint takes
 * a free DWT comparator, written directly through the memory operations. ArmBreakpoints and
 * DisarmBreakpoints bracket a run, while PlaceWhileRunning and RemoveWhileRunning handle one
 * record. All of them share the comparator images and DWT masks in RunBookkeeping, which
 * DisarmBreakpoints resets for the next arming.
 */
#include "run/breakpoint_placement.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "link/commands.h"
#include "platform/message_box.h"
#include "run/breakpoint_analysis.h"
#include "target/port_operations.h"
#include "target/target_host.h"

namespace nvkit::nvprobe {
namespace {

constexpr uint16_t kBkptHalfword = 0xBE00;
constexpr uint32_t kSystemSpace = 0xE0000000;
constexpr uint8_t kSoftwareLength = 4;
// DWT FUNCTION values for data address matches by access kind (read, write, both).
constexpr std::array<uint32_t, 4> kDwtFunctionOf{0x7, 0x5, 0x6, 0x7};

// A BKPT write that the memory refuses (flash) is an expected answer, not an error to show: the
// breakpoint falls back to a comparator.
class QuietHost final : public PortHost {
 public:
  explicit QuietHost(PortHost& host) : host_(host) {}
  AdapterLink& Link() override { return host_.Link(); }
  // Only the plain OK message is silenced; the write's status still comes back to
  // SetSoftwareBreakpoint.
  void ShowMessageOk(std::string_view) override {}

 private:
  PortHost& host_;
};

// Bit 1 of the address picks the halfword within the comparator's word: 0x08000102 matches the
// upper halfword, 0x08000100 the lower.
uint32_t HalfwordBit(uint32_t address) {
  return (address & 2) != 0 ? fpcomp::kMatchUpper : fpcomp::kMatchLower;
}

bool SendComparator(TargetHost& host, RunBookkeeping& run, uint32_t index) {
  // The adapter numbers comparators from 1, so image 0 goes out as comparator 1.
  return SetComparator(host.Link(), static_cast<uint8_t>(index + 1), run.comparators[index]);
}

int ReadWordBytes(TargetHost& host, uint32_t address, std::array<uint8_t, 4>& bytes) {
  uint32_t at = address;
  return host.Ports().readMemory(host, &at, bytes.data(), 4);
}

int WriteWordBytes(TargetHost& host, uint32_t address, const std::array<uint8_t, 4>& bytes) {
  uint32_t at = address;
  return host.Ports().writeMemory(host, &at, bytes.data(), 4);
}

uint32_t DwtFree(const RunBookkeeping& run) {
  const uint32_t count = std::min(run.units.dwtComparators, kMaxDwtComparators);
  // For example, 4 comparators give 0xF; with breakpointMask 0x1 and traceMask 0x4, the free set
  // is 0xA.
  const uint32_t all = count == 0 ? 0 : (count >= 32 ? ~0u : (1u << count) - 1);
  return all & ~(run.dwt.breakpointMask | run.dwt.traceMask);
}

// An access breakpoint on the lowest free DWT comparator: address, size as a mask, kind.
bool SetAccessComparator(TargetHost& host, RunBookkeeping& run, AgBreakpoint& bp) {
  const uint32_t free = DwtFree(run);
  // With no DWT or no free comparator, the breakpoint is refused, and ArmBreakpoints then reports
  // it as not placed.
  if (free == 0 || run.units.dwtBase == 0) return false;
  const uint32_t index = static_cast<uint32_t>(std::countr_zero(free));
  const uint32_t base = run.units.DwtComparatorAddress(index);
  run.dwt.address[index] = bp.address;
  // MASK holds the log2 of the size: a 4-byte watch writes 2, covering the aligned word.
  run.dwt.mask[index] = static_cast<uint32_t>(std::countr_zero(bp.accessSize));
  run.dwt.function[index] = kDwtFunctionOf[bp.accessKind & 3];
  if (WriteTargetWord(host, base, run.dwt.address[index]) != 0 ||
      WriteTargetWord(host, base + 4, run.dwt.mask[index]) != 0 ||
      WriteTargetWord(host, base + 8, run.dwt.function[index]) != 0) {
    return false;
  }
  // Marked in use only after all three writes went through. bp.comparator lets the halt evaluation
  // match this record to its MATCHED bit.
  run.dwt.breakpointMask |= 1u << index;
  bp.comparator = static_cast<uint8_t>(index);
  return true;
}

// Clears every DWT comparator access breakpoints use.
bool ClearAccessComparators(TargetHost& host, RunBookkeeping& run) {
  bool ok = true;
  for (uint32_t index = 0; index < kMaxDwtComparators; ++index) {
    if ((run.dwt.breakpointMask & (1u << index)) == 0) continue;
    // Writing FUNCTION as 0 disables the comparator. A failed write is recorded in ok, but the
    // loop goes on, and the mask is emptied regardless.
    ok = WriteTargetWord(host, run.units.DwtFunctionAddress(index), 0) == 0 && ok;
    run.dwt.function[index] = 0;
  }
  run.dwt.breakpointMask = 0;
  return ok;
}

bool ArmOne(TargetHost& host, RunBookkeeping& run, AgBreakpoint& bp) {
  if (Kind(bp) == AG_BP_ACCESS) return SetAccessComparator(host, run, bp);
  if (Kind(bp) != AG_BP_EXECUTION) return true;
  // Without any RAM breakpoint in the analysis, the BKPT attempt is skipped. Otherwise a refused
  // BKPT (flash reads back unchanged) falls back to a comparator, which in turn refuses addresses
  // at or above kRamStart.
  if (!run.counts.software) return SetCodeComparator(host, run, bp);
  return SetSoftwareBreakpoint(host, bp) || SetCodeComparator(host, run, bp);
}

bool DisarmOne(TargetHost& host, RunBookkeeping& run, AgBreakpoint& bp) {
  if (Kind(bp) != AG_BP_EXECUTION) return true;
  // A record holding a BKPT restores memory; any other execution record releases its halfword of a
  // comparator.
  if (bp.softwareKind == AG_SWBP_SET) return RemoveSoftwareBreakpoint(host, bp);
  return ClearCodeComparator(host, run, bp);
}

void MarkNotPlaced(TargetHost& host) {
  if (AgDebugState* state = host.DebugState(); state != nullptr) {
    state->runFlags |= AG_RUN_BREAKPOINTS_NOT_PLACED;
  }
}

// Only the host-side images are reset; nothing is sent to the adapter here.
void ClearComparatorImages(RunBookkeeping& run) {
  run.comparators.fill(0);
  run.enabledComparators = 0;
}

}  // namespace

bool SetCodeComparator(TargetHost& host, RunBookkeeping& run, AgBreakpoint& bp) {
  if (bp.address >= kRamStart) return false;
  // For example, 0x08000102 and 0x08000100 both give 0x08000100, so they share one comparator with
  // both halfword bits set.
  const uint32_t bits = bp.address & fpcomp::kAddressMask;
  const uint32_t count = std::min(run.units.fpbComparators, kMaxCodeComparators);
  std::optional<uint32_t> chosen;
  // The first pass reuses an enabled comparator on the same word; the second takes the lowest
  // disabled one. When no FPB comparators were reported, count is 0 and the record is refused.
  for (uint32_t i = 0; i < count && !chosen; ++i) {
    const uint32_t image = run.comparators[i];
    if ((image & fpcomp::kEnable) != 0 && (image & fpcomp::kAddressMask) == bits) chosen = i;
  }
  for (uint32_t i = 0; i < count && !chosen; ++i) {
    if ((run.comparators[i] & fpcomp::kEnable) == 0) {
      run.comparators[i] = fpcomp::kEnable | bits;
      ++run.enabledComparators;
      chosen = i;
    }
  }
  if (!chosen) return false;
  run.comparators[*chosen] |= HalfwordBit(bp.address);
  bp.comparator = static_cast<uint8_t>(*chosen);
  return SendComparator(host, run, *chosen);
}

bool ClearCodeComparator(TargetHost& host, RunBookkeeping& run, AgBreakpoint& bp) {
  const uint32_t index = bp.comparator;
  // A record in RAM, or one never given a comparator index, succeeds without a transfer.
  if (bp.address >= kRamStart || index >= kMaxCodeComparators) return true;
  uint32_t& image = run.comparators[index];
  if ((image & fpcomp::kEnable) == 0 ||
      (image & fpcomp::kAddressMask) != (bp.address & fpcomp::kAddressMask)) {
    return true;  // not on this comparator
  }
  const uint32_t before = image;
  const uint32_t enabledBefore = run.enabledComparators;
  image &= ~HalfwordBit(bp.address);
  // The comparator is freed only when neither halfword is still matched. For example, clearing
  // 0x08000102 from an image holding both halfwords keeps it enabled for 0x08000100.
  if ((image & (fpcomp::kMatchLower | fpcomp::kMatchUpper)) == 0) {
    image = 0;
    --run.enabledComparators;
  }
  if (SendComparator(host, run, index)) return true;
  // The comparator still holds the breakpoint: its image stays, so the halt's disarm clears it.
  image = before;
  run.enabledComparators = enabledBefore;
  return false;
}

bool SetSoftwareBreakpoint(TargetHost& host, AgBreakpoint& bp) {
  // System space, at 0xE0000000 and above, is never patched.
  if (bp.address >= kSystemSpace) return false;
  const uint32_t word = bp.address & ~3u;
  std::array<uint8_t, 4> saved{};
  if (int status = ReadWordBytes(host, word, saved); status != 0) {
    host.RecordError(static_cast<uint32_t>(status));
    return false;
  }
  // The whole word is saved, so RemoveSoftwareBreakpoint can write a full word back.
  std::memcpy(bp.savedCode, saved.data(), 4);
  std::array<uint8_t, 4> patched = saved;
  const std::size_t at = (bp.address & 2) != 0 ? 2 : 0;
  // BKPT is stored little-endian: the low byte 0x00 first, then 0xBE.
  patched[at] = kBkptHalfword & 0xFF;
  patched[at + 1] = kBkptHalfword >> 8;
  QuietHost quiet(host);
  uint32_t writeAt = word;
  // A refused write fails quietly through QuietHost. softwareKind stays unset, so nothing is
  // restored later for this record.
  if (host.Ports().writeMemory(quiet, &writeAt, patched.data(), 4) != 0) return false;
  std::array<uint8_t, 4> back{};
  if (int status = ReadWordBytes(host, word, back); status != 0) {
    host.RecordError(static_cast<uint32_t>(status));
    return false;
  }
  // A write the memory ignores, as in flash, reads back the old word. The mismatch returns false
  // without recording an error, so ArmOne tries a comparator instead.
  if (back != patched) return false;
  bp.softwareKind = AG_SWBP_SET;
  bp.softwareLength = kSoftwareLength;
  return true;
}

bool RemoveSoftwareBreakpoint(TargetHost& host, AgBreakpoint& bp) {
  // A record without a BKPT in memory succeeds untouched, so callers may pass any record.
  if (bp.softwareKind != AG_SWBP_SET || bp.softwareLength == 0) return true;
  const uint32_t word = bp.address & ~3u;
  std::array<uint8_t, 4> current{};
  int status = ReadWordBytes(host, word, current);
  if (status == 0) {
    // The other halfword may carry a second breakpoint or new code: keep what is there now.
    const std::size_t other = (bp.address & 2) != 0 ? 0 : 2;
    bp.savedCode[other] = current[other];
    bp.savedCode[other + 1] = current[other + 1];
    std::array<uint8_t, 4> restored{};
    std::memcpy(restored.data(), bp.savedCode, 4);
    status = WriteWordBytes(host, word, restored);
  }
  if (status != 0) {
    host.RecordError(static_cast<uint32_t>(status));
    return false;
  }
  bp.softwareKind = AG_SWBP_NONE;
  bp.softwareLength = 0;
  return true;
}

bool ArmBreakpoints(TargetHost& host, RunBookkeeping& run) {
  const std::vector<AgBreakpoint*>& list = run.analysed;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!Enabled(*list[i]) || ArmOne(host, run, *list[i])) continue;
    host.ShowMessage(kNotAllBreakpointsText, kErrorCaption,
                     platform::MB_OK | platform::MB_ICONERROR);
    ClearComparatorImages(run);
    ClearAccessComparators(host, run);
    // Unwinds the BKPTs of the records armed before index i, newest first; the failing record
    // itself is not included.
    for (std::size_t j = i; j-- > 0;) RemoveSoftwareBreakpoint(host, *list[j]);
    MarkNotPlaced(host);
    return false;
  }
  run.comparatorControl = kComparatorsArmed;
  return true;
}

bool DisarmBreakpoints(TargetHost& host, RunBookkeeping& run) {
  bool ok = true;
  for (AgBreakpoint* bp : run.analysed) {
    // Disabled records that still hold a BKPT are included, so no patched code stays in memory.
    // Every record is attempted, even after a failure.
    if (Enabled(*bp) || bp->softwareKind == AG_SWBP_SET) ok = DisarmOne(host, run, *bp) && ok;
  }
  ok = ClearAccessComparators(host, run) && ok;
  ClearComparatorImages(run);
  run.comparatorControl = kComparatorsCleared;
  if (!ok) MarkNotPlaced(host);
  return ok;
}

bool PlaceWhileRunning(TargetHost& host, RunBookkeeping& run, AgBreakpoint& bp) {
  // Only execution records are placed while running; records of any other kind succeed untouched.
  return Kind(bp) != AG_BP_EXECUTION || ArmOne(host, run, bp);
}

bool RemoveWhileRunning(TargetHost& host, RunBookkeeping& run, AgBreakpoint& bp) {
  return DisarmOne(host, run, bp);
}

}  // namespace nvkit::nvprobe
