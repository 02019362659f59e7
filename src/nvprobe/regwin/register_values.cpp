/*
 * Turns the display copy into what the register window shows. ItemValue picks each item's raw
 * value from the copy. ItemText formats a value by item kind. FormatItem combines the two,
 * rewriting an item's text only when its value differs from the stored previous value or its text
 * is empty, and it maintains the changed and refreshed flags. The two cycle-count items keep all
 * 64 bits across previous and previousHigh; every other item compares 32 bits.
 */
#include "regwin/register_values.h"

#include <array>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "regwin/register_fields.h"
#include "regwin/register_layout.h"

namespace nvkit::nvprobe {
namespace {

// A non-zero ISR number (xPSR bits 0-8) means handler mode. CONTROL bit 0 means unprivileged and
// bit 1 means the process stack.
constexpr uint32_t kXpsrIsrMask = 0x1FF;
constexpr uint8_t kControlNotPrivileged = 0x01;
constexpr uint8_t kControlProcessStack = 0x02;

// Output longer than 63 characters is cut off by the 64-byte buffer.
__attribute__((format(printf, 1, 2))) std::string Printf(const char* format, ...) {
  char text[64];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  return text;
}

// Rebuilds the 8-bit IT state: xPSR bits 10-15 become state bits 2-7 and bits 25-26 become bits
// 0-1. Bits 10-15 = 5 with bits 25-26 = 2 give (5 << 2) | 2 = 0x16.
uint8_t ItStateOf(uint32_t xpsr) {
  return static_cast<uint8_t>((((xpsr >> 10) & 0x3F) << 2) | ((xpsr >> 25) & 0x3));
}

uint64_t CycleCount(const RgARMCM& core) {
  return (static_cast<uint64_t>(core.cycles[1]) << 32) | core.cycles[0];
}

// Privilege and stack can read 1 only in thread mode; in handler mode both report 0 (Privileged,
// MSP) whatever CONTROL holds. Any number other than Mode or Privilege is treated as Stack.
uint32_t DerivedFlag(uint16_t number, const RgARMCM& core) {
  const bool thread = (core.xpsr & kXpsrIsrMask) == 0;
  switch (number) {
    case kItemMode:
      return thread ? 0 : 1;
    case kItemPrivilege:
      return thread && (core.control & kControlNotPrivileged) != 0 ? 1 : 0;
    default:  // kItemStack
      return thread && (core.control & kControlProcessStack) != 0 ? 1 : 0;
  }
}

// Returns empty text when the IDE gives no conversion. Otherwise the number is printed with eight
// decimals and any leading padding is stripped, so 0.5 seconds gives "0.50000000".
std::string SecondsText(uint64_t cycles, CyclesToSeconds toSeconds) {
  if (toSeconds == nullptr) return {};
  std::string text = Printf("%10.8f", toSeconds(cycles));
  return text.substr(text.find_first_not_of(' '));
}

bool IsField(uint16_t number) {
  return FieldOf(number).has_value();
}

void SetText(AgRegisterItem& item, const std::string& text) {
  const std::size_t length = std::min(text.size(), sizeof(item.text) - 1);
  std::memcpy(item.text, text.data(), length);
  item.text[length] = '\0';
}

}  // namespace

// The range checks do not overlap, so their order does not matter. States and Sec both return the
// full cycle count, and items such as 0x10F, 0x600 and 0x80F give 0.
uint64_t ItemValue(uint16_t number, const DisplayCopy& copy) {
  const RgARMCM& core = copy.core;
  if (number <= kItemPc) return core.r[number];
  if (number == kItemMsp) return core.msp;
  if (number == kItemPsp) return core.psp;
  if (number >= kItemBasepri && number <= kItemControl) return core.*SystemByteOf(number);
  if (number >= kItemMode && number <= kItemStack) return DerivedFlag(number, core);
  if (number == kItemStates || number == kItemSeconds) return CycleCount(core);
  if (number >= kItemFpuRawFirst && number <= kItemFpuRawLast) {
    return copy.fpu.s[number - kItemFpuRawFirst];
  }
  if (number >= kItemFpuFloatFirst && number <= kItemFpuFloatLast) {
    return copy.fpu.s[number - kItemFpuFloatFirst];
  }
  if (number == kItemXpsr) return core.xpsr;
  if (number == kItemIt) return ItStateOf(core.xpsr);
  if (number == kItemFpscr) return copy.fpu.fpscr;
  if (const auto field = FieldOf(number)) {
    return field->Extract(field->inFpscr ? copy.fpu.fpscr : core.xpsr);
  }
  return 0;
}

std::string ItTextOf(uint8_t state) {
  static constexpr std::array<const char*, 16> kConditions{"EQ", "NE", "CS", "CC", "MI", "PL",
                                                           "VS", "VC", "HI", "LS", "GE", "LT",
                                                           "GT", "LE", "AL", "NV"};
  if (state == 0) return "Disabled";
  const unsigned mask = state & 0xFu;
  if (mask == 0) return "???";
  std::string text = "IT";
  const int further = 3 - std::countr_zero(mask);
  const unsigned firstBit = (state >> 4) & 1u;
  for (int k = 1; k <= further; ++k) {
    text += ((mask >> (4 - k)) & 1u) != firstBit ? 'E' : 'T';
  }
  return text + " " + kConditions[state >> 4];
}

// Whole registers show as eight hex digits. PRIMASK, FAULTMASK, ISR and the flag fields show in
// decimal with trailing spaces. States prints all 64 bits, and RMode uses only the low two bits.
// RMode is caught by the switch before the generic field case, so it gets its named text.
// Unmatched items get empty text.
std::string ItemText(uint16_t number, uint64_t value, CyclesToSeconds toSeconds) {
  const auto word = static_cast<uint32_t>(value);
  if (number <= kItemPc || number == kItemMsp || number == kItemPsp || number == kItemXpsr ||
      number == kItemFpscr || (number >= kItemFpuRawFirst && number <= kItemFpuRawLast)) {
    return Printf("0x%08X", word);
  }
  switch (number) {
    case kItemBasepri:
    case kItemControl:
      return Printf("0x%02X", word);
    case kItemPrimask:
    case kItemFaultmask:
      return Printf("%d       ", static_cast<int>(word));
    case kItemMode:
      return word != 0 ? "Handler" : "Thread";
    case kItemPrivilege:
      return word != 0 ? "Unprivileged" : "Privileged";
    case kItemStack:
      return word != 0 ? "PSP" : "MSP";
    case kItemStates:
      return Printf("%llu", static_cast<unsigned long long>(value));
    case kItemSeconds:
      return SecondsText(value, toSeconds);
    case kItemGe:
      return Printf("0x%X", word);
    case kItemIt:
      return ItTextOf(static_cast<uint8_t>(word));
    case kItemIsr:
      return Printf("%d   ", static_cast<int>(word));
    case kItemRMode: {
      static constexpr std::array<const char*, 4> kModes{"0: RN", "1: RP", "2: RM", "3: RZ"};
      return kModes[word & 3];
    }
    default:
      break;
  }
  if (number >= kItemFpuFloatFirst && number <= kItemFpuFloatLast) {
    // The float items reinterpret the stored word, so 0x3FC00000 shows as "1.5".
    return Printf("%g", static_cast<double>(std::bit_cast<float>(word)));
  }
  if (IsField(number)) return Printf("%d       ", static_cast<int>(word));
  return {};
}

// This never clears `refreshed`; RegisterWindowDisplay zeroes it before the call, so after the
// call it tells whether this item needs redrawing.
void FormatItem(AgRegisterItem& item, const DisplayCopy& copy, CyclesToSeconds toSeconds) {
  const uint64_t value = ItemValue(item.number, copy);
  const bool emptyText = item.text[0] == '\0';
  // The cycle items are never marked changed. They are refreshed only when their text is
  // rewritten, and both halves of the count are stored for the next comparison.
  if (item.number == kItemStates || item.number == kItemSeconds) {
    const uint64_t previous = (static_cast<uint64_t>(item.previousHigh) << 32) | item.previous;
    if (value != previous || emptyText) {
      SetText(item, ItemText(item.number, value, toSeconds));
      item.refreshed = 1;
    }
    item.previous = static_cast<uint32_t>(value);
    item.previousHigh = static_cast<uint32_t>(value >> 32);
    item.changed = 0;
    return;
  }
  const auto word = static_cast<uint32_t>(value);
  // An empty text is filled even when the value equals `previous`, so an item's first display
  // shows text although both start at 0.
  if (word != item.previous || emptyText) SetText(item, ItemText(item.number, value, toSeconds));
  // A changed value sets both flags. A value that stays the same after a change costs one more
  // refresh, which clears the changed mark.
  if (word != item.previous) {
    item.changed = 1;
    item.refreshed = 1;
  } else if (item.changed != 0) {
    item.changed = 0;
    item.refreshed = 1;
  }
  item.previous = word;
  item.previousHigh = 0;
}

}  // namespace nvkit::nvprobe
