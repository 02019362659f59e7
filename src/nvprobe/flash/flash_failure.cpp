/*
 * Turns a FlashFailure into the single line shown under a phase's fixed failure message, and picks
 * the wording from the kind of trouble. Time-outs name the work that stalled (the chip, a sector
 * or a page) and say which wait limited it. Returned results and link failures get the place as a
 * prefix when one is known.
 */
#include "flash/flash_failure.h"

#include <fmt/format.h>

#include <string_view>

namespace nvkit::nvprobe {
namespace {

std::string PlaceText(const FlashPlace& place) {
  // The address is always eight upper-case hex digits: unit "sector" at 0x1000 gives "sector
  // 0x00001000".
  return fmt::format("{} 0x{:08X}", place.unit, place.address);
}

// "Erase of sector 0x00001000", "Erase of the chip", "Programming of page 0x00000200".
std::string WorkText(const FlashFailure& failure) {
  const std::string_view routine = failure.routine;
  if (routine == "EraseChip") return "Erase of the chip";
  if (routine == "EraseSector") return "Erase of " + PlaceText(failure.place);
  if (routine == "ProgramPage") return "Programming of " + PlaceText(failure.place);
  // Any other routine with a known place reads "ROUTINE at page 0x00000200"; with no place, the
  // routine name stands alone.
  if (failure.place.Known()) return fmt::format("{} at {}", routine, PlaceText(failure.place));
  return std::string(routine);
}

std::string WaitReason(const FlashFailure& failure) {
  // Zero means no algorithm time-out applied, so only the adapter's reply time-out bounded the
  // wait.
  if (failure.algorithmTimeoutMs == 0) return "the adapter's reply time-out";
  if (failure.algorithmTimeoutMs == failure.waitedMs) return "the algorithm's time-out";
  // The algorithm allowed less than the host waited, e.g. 100 ms against 2000 ms waited, so its
  // time-out was raised.
  if (failure.algorithmTimeoutMs < failure.waitedMs) {
    return fmt::format("the algorithm's time-out of {} ms, raised to the adapter's reply time-out",
                       failure.algorithmTimeoutMs);
  }
  // Remaining case: the algorithm's time-out exceeds the wait, so the wait was capped below it.
  return fmt::format("the algorithm's time-out of {} ms, capped", failure.algorithmTimeoutMs);
}

}  // namespace

std::string FlashFailure::Text() const {
  const std::string where = place.Known() ? PlaceText(place) + ": " : std::string();
  switch (trouble) {
    case FlashTrouble::kNone:
    case FlashTrouble::kLoad:
      // kLoad gives an empty line because the loader already showed its reason; kNone has nothing
      // to report.
      return {};
    case FlashTrouble::kReturned:
      return fmt::format("{}{} returned {}", where, routine, result);
    case FlashTrouble::kTimedOut:
      return fmt::format("{} did not finish within {} ms ({})", WorkText(*this), waitedMs,
                         WaitReason(*this));
    case FlashTrouble::kLink:
      // An empty link text falls back to a generic phrase, so the line never ends in a bare colon.
      return fmt::format("{}{}: {}", where, routine, link.empty() ? "the target access failed" : link);
  }
  // Reached only for a value outside the enumerators.
  return {};
}

}  // namespace nvkit::nvprobe
