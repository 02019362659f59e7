// Putting breakpoints into the target and taking them out again: FPB comparators through the
// adapter's comparator command, BKPT instructions written into RAM, DWT comparators for access
// breakpoints.
#pragma once

#include <nvkit/agdi.h>

#include <vector>

#include "run/run_bookkeeping.h"

namespace nvkit::nvprobe {

class TargetHost;

// Adds the record's halfword to a comparator image (sharing one with the same word) and sends it.
bool SetCodeComparator(TargetHost& host, RunBookkeeping& run, AgBreakpoint& bp);
// Removes the record's halfword from its image and sends it again.
bool ClearCodeComparator(TargetHost& host, RunBookkeeping& run, AgBreakpoint& bp);

// Writes BKPT over the halfword at the record's address; false when not possible (the read-back
// differs, as in flash) or a transfer failed.
bool SetSoftwareBreakpoint(TargetHost& host, AgBreakpoint& bp);
// Puts the saved code back if the record has a BKPT in memory.
bool RemoveSoftwareBreakpoint(TargetHost& host, AgBreakpoint& bp);

// Arms or disarms every enabled record of the analysed list; false after a failure (bit 3 of the
// debug state's run flags is then set).
bool ArmBreakpoints(TargetHost& host, RunBookkeeping& run);
bool DisarmBreakpoints(TargetHost& host, RunBookkeeping& run);

// One execution record while the target runs: set (or enable) and remove (disable, kill,
// delete).
bool PlaceWhileRunning(TargetHost& host, RunBookkeeping& run, AgBreakpoint& bp);
bool RemoveWhileRunning(TargetHost& host, RunBookkeeping& run, AgBreakpoint& bp);

inline constexpr const char* kNotAllBreakpointsText =
    "This target device does not support all the defined breakpoints!\nPlease reduce the number "
    "of breakpoints and start again.\n";

}  // namespace nvkit::nvprobe
