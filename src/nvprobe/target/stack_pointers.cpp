/*
 * Keeps R13 and the banked stack pointer chosen by CONTROL.SPSEL in agreement, copying whichever
 * side changed since `before` onto the other.
 */
#include "target/stack_pointers.h"

namespace nvkit::nvprobe {
namespace {

constexpr int kSp = 13;

uint32_t& ActiveStackPointer(RgARMCM& block) {
  return (block.control & kControlSpSel) != 0 ? block.psp : block.msp;
}

}  // namespace

void AlignStackPointers(RgARMCM& block, const RgARMCM& before) {
  uint32_t& active = ActiveStackPointer(block);
  if (block.r[kSp] != before.r[kSp]) {
    active = block.r[kSp];
  } else {
    block.r[kSp] = active;
  }
}

}  // namespace nvkit::nvprobe
