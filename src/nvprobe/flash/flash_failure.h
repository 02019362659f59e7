// One failed step of a flash download: the phase, the routine and the sector or page it worked
// on, and what went wrong (the routine's result, its time-out, or what the link saw). The
// engine's steps return it; the user sees its text on the line after the phase's fixed failure
// message ("Erase Failed!" then "sector 0x00001000: EraseSector returned 1").
#pragma once

#include <cstdint>
#include <string>

namespace nvkit::nvprobe {

enum class FlashPhase : uint8_t { kErase, kChipErase, kProgram, kVerify };

enum class FlashTrouble : uint8_t {
  kNone,
  kReturned,  // the routine ended with a result that means failure
  kTimedOut,  // the routine did not end within the wait it was given
  kLink,      // an exchange with the adapter failed
  kLoad,      // the algorithm could not be loaded (its reason was shown already)
};

// What a routine worked on: "sector 0x00001000", "page 0x00000200", or nothing.
struct FlashPlace {
  const char* unit = "";
  uint32_t address = 0;

  bool Known() const { return unit[0] != '\0'; }
};

struct FlashFailure {
  FlashTrouble trouble = FlashTrouble::kNone;
  FlashPhase phase = FlashPhase::kErase;
  const char* routine = "";  // the algorithm function, or the step ("page buffer write")
  FlashPlace place{};
  uint32_t result = 0;              // kReturned: the routine's R0
  uint32_t waitedMs = 0;            // kTimedOut: how long the host waited
  uint32_t algorithmTimeoutMs = 0;  // kTimedOut: the algorithm's own time-out (0: none applies)
  std::string link{};               // kLink: the failed exchange

  bool Failed() const { return trouble != FlashTrouble::kNone; }
  // The line shown after the fixed message; "" when nothing failed or the loader spoke already.
  std::string Text() const;
};

}  // namespace nvkit::nvprobe
