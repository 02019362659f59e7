// 0x8008 breakpoint comparator: byte 2 the comparator counted from 1, bytes 3-6 its value.
// Writes FP_COMP[n-1] and enables the unit in FP_CTRL, which the host never writes itself.
#include <fmt/format.h>

#include "sim/probe/commands.h"

namespace nvkit::sim::probe {

namespace {

constexpr uint32_t kFpCtrl = 0xE0002000;
constexpr uint32_t kFpComp0 = 0xE0002008;
constexpr uint32_t kFpCtrlKey = 1u << 1;
constexpr uint32_t kFpCtrlEnable = 1u << 0;

// FP_CTRL.NUM_CODE: bits [14:12] above bits [7:4].
uint32_t CodeComparatorCount(uint32_t fpCtrl) {
  return ((fpCtrl >> 4) & 0xF) | ((fpCtrl >> 8) & 0x70);
}

bool ReadWord(CortexMTarget& target, uint32_t address, uint32_t& value) {
  std::array<uint8_t, 4> bytes{};
  if (!target.ReadMemory(address, bytes)) return false;
  value = GetU32(bytes, 0);
  return true;
}

bool WriteWord(CortexMTarget& target, uint32_t address, uint32_t value) {
  std::array<uint8_t, 4> bytes{};
  PutU32(bytes, 0, value);
  return target.WriteMemory(address, bytes);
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
                  WriteWord(context.target, kFpCtrl, kFpCtrlKey | kFpCtrlEnable);
  return decoded + ReplyStatus(context, ok);
}

}  // namespace nvkit::sim::probe
