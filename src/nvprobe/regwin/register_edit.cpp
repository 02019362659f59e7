/*
 * Applies one register-window edit to the display copy and reports which block the write back uses
 * and its register mask. ApplyEdit dispatches on item-number ranges: core words and the banked
 * stack pointers, system bytes, FPU single words given raw or as floats, the whole xPSR or FPSCR,
 * and single fields of those two through FieldOf. Items it does not recognise, and IT, return
 * nothing and leave the copy untouched.
 */
#include "regwin/register_edit.h"

#include <bit>
#include <cmath>

#include "regwin/register_fields.h"
#include "regwin/register_layout.h"
#include "target/register_cache.h"

namespace nvkit::nvprobe {
namespace {

// All four system-byte items share mask bit 20, and every xPSR field edit uses the xPSR bit 16.
constexpr uint64_t kMaskSystemBytes = 1ull << 20;
constexpr uint64_t kMaskXpsr = 1ull << 16;
constexpr double kSmallestFloatEdit = 1e-50;

// A magnitude below 1e-50, zero included, takes the raw value.u32 bits unchanged. Otherwise the
// double is narrowed to float and its bit pattern is stored, so f64 1.5 gives 0x3FC00000.
uint32_t FloatBits(const AgValue& value) {
  if (std::fabs(value.f64) < kSmallestFloatEdit) return value.u32;
  return std::bit_cast<uint32_t>(static_cast<float>(value.f64));
}

RegisterEdit CoreWord(uint32_t& word, uint32_t index, uint32_t value) {
  word = value;
  // The mask bit is the given index: R0-R15 use their own number, xPSR uses 16, MSP 17 and PSP 18.
  return {false, 1ull << index};
}

RegisterEdit FpuWord(RgARMFPU& fpu, uint32_t index, uint32_t bits) {
  fpu.s[index] = bits;
  // S5, for example, sets kMaskFpuWord0 << 5 and marks the FPU block for writing.
  return {true, kMaskFpuWord0 << index};
}

}  // namespace

std::optional<RegisterEdit> ApplyEdit(uint16_t number, const AgValue& value, DisplayCopy& copy) {
  RgARMCM& core = copy.core;
  const uint32_t word = value.u32;
  if (number <= kItemPc) return CoreWord(core.r[number], number, word);
  if (number == kItemMsp) return CoreWord(core.msp, 17, word);
  if (number == kItemPsp) return CoreWord(core.psp, 18, word);
  if (number >= kItemBasepri && number <= kItemControl) {
    core.*SystemByteOf(number) = static_cast<uint8_t>(word);
    return RegisterEdit{false, kMaskSystemBytes};
  }
  if (number >= kItemFpuRawFirst && number <= kItemFpuRawLast) {
    return FpuWord(copy.fpu, number - kItemFpuRawFirst, word);
  }
  if (number >= kItemFpuFloatFirst && number <= kItemFpuFloatLast) {
    return FpuWord(copy.fpu, number - kItemFpuFloatFirst, FloatBits(value));
  }
  if (number == kItemXpsr) return CoreWord(core.xpsr, 16, word);
  if (number == kItemFpscr) {
    copy.fpu.fpscr = word;
    return RegisterEdit{true, kMaskFpu};
  }
  // IT is display-only, so it is rejected here; all other numbers not matched above are accepted
  // only if FieldOf knows them.
  if (number == kItemIt) return std::nullopt;
  const auto field = FieldOf(number);
  if (!field) return std::nullopt;
  // Insert keeps the register's other bits. GE (mask 0xF << 16) given 5 sets bits 16-19 to 0101
  // and leaves the rest of xPSR as it was.
  if (field->inFpscr) {
    copy.fpu.fpscr = field->Insert(copy.fpu.fpscr, word);
    return RegisterEdit{true, kMaskFpu};
  }
  core.xpsr = field->Insert(core.xpsr, word);
  return RegisterEdit{false, kMaskXpsr};
}

}  // namespace nvkit::nvprobe
