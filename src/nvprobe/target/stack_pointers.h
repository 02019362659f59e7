// R13 and the banked stack pointers in one core register block.
#pragma once

#include <nvkit/agdi.h>

namespace nvkit::nvprobe {

// CONTROL.SPSEL: the process stack pointer is the active one.
inline constexpr uint8_t kControlSpSel = 0x02;

// R13 is the active stack pointer: MSP, or PSP when CONTROL.SPSEL is set. The port writes R13
// before MSP and PSP, so a block in which R13 and the active stack pointer disagree would lose a
// change of R13. Compared with `before` (the target's registers), a changed R13 is copied into the
// active stack pointer, else a changed active stack pointer into R13.
void AlignStackPointers(RgARMCM& block, const RgARMCM& before);

}  // namespace nvkit::nvprobe
