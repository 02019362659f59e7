// 0x8008 breakpoint comparator: byte 2 the comparator counted from 1, bytes 3-6 its value.
// Writes FP_COMP[n-1] and enables the unit in FP_CTRL, which the host never writes itself.
#include <fmt/format.h>

#include "sim/cortexm/debug_registers.h"
#include "sim/probe/commands.h"
#include "sim/probe/target_words.h"

namespace nvkit::sim::probe {

namespace {

namespace fpb = armv6m::fpb;
constexpr uint32_t kFpCtrl = armv6m::kFpbBase + fpb::kCtrl;
constexpr uint32_t kFpComp0 = armv6m::kFpbBase + fpb::kComp0;

// FP_CTRL.NUM_CODE: bits [14:12] above bits [7:4].
uint32_t CodeComparatorCount(uint32_t fpCtrl) {
  return ((fpCtrl >> fpb::kCtrlNumCodeShift) & 0xF) | ((fpCtrl >> 8) & 0x70);
}

}  // namespace

std::string BreakpointComparator(CommandContext& context, const Request& request) {
  const uint8_t number = request.U8(2);
  const uint32_t value = request.U32(3);
  const std::string decoded = fmt::format("comparator {} value 0x{:08X} ", number, value);
  if (!context.state.connected) return decoded + ReplyStatus(context, false, "not connected");
  uint32_t fpCtrl = 0;
  if (!ReadWord(context.target, kFpCtrl, fpCtrl))
    return decoded + ReplyStatus(context, false, "FP_CTRL unreadable");
  if (number == 0 || number > CodeComparatorCount(fpCtrl))
    return decoded + ReplyStatus(context, false, "no such comparator");
  const bool ok = WriteWord(context.target, kFpComp0 + 4u * (number - 1u), value) &&
                  WriteWord(context.target, kFpCtrl, fpb::kCtrlKey | fpb::kCtrlEnable);
  return decoded + ReplyStatus(context, ok);
}

}  // namespace nvkit::sim::probe
