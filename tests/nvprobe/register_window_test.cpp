// The register window's tables, value texts, highlight rule and edits, on a display copy.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "regwin/register_edit.h"
#include "regwin/register_layout.h"
#include "regwin/register_values.h"

namespace nvkit::nvprobe {
namespace {

// Checks the register window's logic against a hand-filled DisplayCopy, with no window.
// RegisterItems and RegisterGroups build the item and group tables for each core type, with or
// without FPU. ItemValue takes an item's raw value from the copy, and ItemText turns that value
// into the shown string. FormatItem combines the two and keeps an item's changed, refreshed and
// previous fields. ApplyEdit writes an entered value back into the copy and returns the register
// block and mask bit to write. Names reduces an item table to its names so a whole table can be
// compared in one expectation.
std::vector<std::string> Names(const std::vector<AgRegisterItem>& items) {
  std::vector<std::string> names;
  for (const AgRegisterItem& item : items) names.emplace_back(item.name);
  return names;
}

// The empty name at index 23 is a real entry, so the group list below lines up index for index
// with these 30 names.
TEST(RegisterLayout, DefaultTableHasThirtyItemsInFourGroups) {
  const auto items = RegisterItems(CoreType::kDefault, false);
  EXPECT_EQ(Names(items),
            (std::vector<std::string>{"R0",  "R1",       "R2",       "R3",       "R4",   "R5",
                                      "R6",  "R7",       "R8",       "R9",       "R10",  "R11",
                                      "R12", "R13 (SP)", "R14 (LR)", "R15 (PC)", "xPSR", "N",
                                      "Z",   "C",        "V",        "T",        "ISR",  "",
                                      "MSP", "PSP",      "PRIMASK",  "CONTROL",  "Mode", "Stack"}));
  // Twenty-four items are in group 0, then two each in groups 1, 2 and 3, one group per entry of
  // RegisterGroups(false).
  const std::vector<uint16_t> groups{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3};
  for (std::size_t n = 0; n < items.size(); ++n) {
    SCOPED_TRACE(items[n].name);
    // Packed fields: copied, never bound to a reference.
    const int kind = items[n].kind;
    const uint16_t group = items[n].group;
    const uint16_t number = items[n].number;
    const int isEditable = items[n].isEditable;
    const int isProgramCounter = items[n].isProgramCounter;
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(group, groups[n]);
    // In the default table only item numbers 0x10F, 0x30 and 0x32 are read-only; every other item
    // must be editable.
    const bool editable = number != 0x10F && number != 0x30 && number != 0x32;
    EXPECT_EQ(isEditable, editable ? 1 : 0);
    // Only item number 15 carries the program-counter mark.
    EXPECT_EQ(isProgramCounter, number == 15 ? 1 : 0);
  }
  const auto groupTable = RegisterGroups(false);
  ASSERT_EQ(groupTable.size(), 4u);
  EXPECT_STREQ(groupTable[0].name, "Core");
  // The groups differ in displayFlag: 3 for Core here, 1 for Internal below.
  EXPECT_EQ(groupTable[0].displayFlag, 3);
  EXPECT_STREQ(groupTable[3].name, "Internal");
  EXPECT_EQ(groupTable[3].displayFlag, 1);
  // With FPU the group table gains a fifth entry, FPU, at index 4, after the four default groups.
  EXPECT_STREQ(RegisterGroups(true)[4].name, "FPU");
}

// Every core type and FPU combination must contain all default items in default order, with its
// own items placed anywhere between them.
TEST(RegisterLayout, EveryCoreTypeGetsASupersetInTheSameOrder) {
  struct Case {
    CoreType core;
    bool fpu;
    std::size_t count;
  };
  // Over the default 30, kType4 adds one item, kType2 and kType5 add seven, kType3 adds eight, and
  // kType3 with FPU adds 89.
  const Case cases[] = {{CoreType::kDefault, false, 30}, {CoreType::kType4, false, 31},
                        {CoreType::kType2, false, 37},   {CoreType::kType5, false, 37},
                        {CoreType::kType3, false, 38},   {CoreType::kType3, true, 119}};
  const auto base = RegisterItems(CoreType::kDefault, false);
  for (const Case& c : cases) {
    const auto items = RegisterItems(c.core, c.fpu);
    EXPECT_EQ(items.size(), c.count);
    // The default table's items appear in the same order.
    std::size_t next = 0;
    for (const AgRegisterItem& item : items) {
      // This is a greedy subsequence match: next advances only on the number the base expects
      // next, so a missing or reordered default item leaves next short of base.size().
      if (next < base.size() && item.number == base[next].number) ++next;
    }
    EXPECT_EQ(next, base.size()) << c.count;
  }
  // In the FPU table, index 38 (just past the 38 kType3 items) holds item number 0x40, the last
  // item is 0x80F, and RMode is eighth from the end.
  const auto fpu = RegisterItems(CoreType::kType3, true);
  // Unary plus turns the packed field into a prvalue, so EXPECT_EQ takes no reference to it.
  EXPECT_EQ(+fpu[38].number, 0x40);
  EXPECT_EQ(+fpu.back().number, 0x80F);
  EXPECT_STREQ(fpu[fpu.size() - 8].name, "RMode");
}

TEST(RegisterValues, ItTexts) {
  struct Case {
    uint8_t state;
    const char* text;
  };
  const Case cases[] = {{0x00, "Disabled"}, {0x08, "IT EQ"},   {0x04, "ITT EQ"},
                        {0x0C, "ITE EQ"},   {0x14, "ITE NE"},  {0x10, "???"},
                        {0x01, "ITTTT EQ"}, {0xE2, "ITTT AL"}, {0x1A, "ITTE NE"},
                        {0xB9, "ITTEE LT"}};
  for (const Case& c : cases) EXPECT_EQ(ItTextOf(c.state), c.text) << int{c.state};
}

// This conversion gives 2 microseconds per cycle, so the 1500000 cycles set below show as
// 3.00000000 for item 0x34.
double TwoSecondsPerMillionCycles(uint64_t cycles) {
  return static_cast<double>(cycles) * 2e-6;
}

// Each item kind gets a distinct value to check. R[n] is 0x1000 * n + 0xA, so R0 shows 0x0000000A
// and R15 shows 0x0000F00A.
TEST(RegisterValues, TextOfEveryItemKind) {
  DisplayCopy copy;
  for (uint32_t n = 0; n < 16; ++n) copy.core.r[n] = 0x1000u * n + 0xA;
  copy.core.xpsr = 0xA1000003;  // N, C, T, ISR 3
  copy.core.msp = 0x20000800;
  copy.core.psp = 0x20000400;
  copy.core.primask = 1;
  copy.core.basepri = 0x40;
  copy.core.faultmask = 0;
  copy.core.control = 0x03;
  // Item 0x33 shows this low cycle word in decimal, and item 0x34 shows it in seconds through the
  // conversion passed to ItemText.
  copy.core.cycles[0] = 1500000;
  // S2 holds the single-precision bits of 1.5. Item 0x42 shows the raw word 0x3FC00000, and item
  // 0x62 shows the float text 1.5.
  copy.fpu.s[2] = std::bit_cast<uint32_t>(1.5f);
  copy.fpu.fpscr = 0x80C00011;  // N, RMode 3, IXC, IOC
  struct Case {
    uint16_t number;
    const char* text;
  };
  // Flag items are left-aligned in 8 characters and ISR in 4. xPSR 0xA1000003 sets bits 31, 29 and
  // 24, shown as 1 at 0x101, 0x103 and 0x107, and its ISR 3 shows at 0x109. FPSCR bits 22 and 23
  // give rounding mode 3, shown as 3: RZ.
  const Case cases[] = {
      {0, "0x0000000A"},     {15, "0x0000F00A"},   {0x11, "0x20000800"}, {0x12, "0x20000400"},
      {0x20, "0x40"},        {0x21, "1       "},   {0x22, "0       "},   {0x23, "0x03"},
      {0x30, "Handler"},     {0x31, "Privileged"}, {0x32, "MSP"},        {0x33, "1500000"},
      {0x34, "3.00000000"},  {0x42, "0x3FC00000"}, {0x62, "1.5"},        {0x63, "0"},
      {0x100, "0xA1000003"}, {0x101, "1       "},  {0x102, "0       "},  {0x103, "1       "},
      {0x104, "0       "},   {0x105, "0       "},  {0x106, "0x0"},       {0x107, "1       "},
      {0x108, "Disabled"},   {0x109, "3   "},      {0x10F, ""},          {0x800, "0x80C00011"},
      {0x801, "1       "},   {0x808, "3: RZ"},     {0x80A, "1       "},  {0x80E, "1       "},
      {0x80D, "0       "},
  };
  // Each case goes through ItemValue first, so it checks both the lookup in the copy and the
  // formatting.
  for (const Case& c : cases) {
    EXPECT_EQ(ItemText(c.number, ItemValue(c.number, copy), TwoSecondsPerMillionCycles), c.text)
        << std::hex << c.number;
  }
  // With no conversion function offered, the seconds item is left without text.
  EXPECT_EQ(ItemText(0x34, 1500000, nullptr), "") << "no conversion offered";

  // Thread mode: privilege and stack follow CONTROL.
  copy.core.xpsr = 0x01000000;
  // With ISR 0 the mode is Thread, and the CONTROL 0x03 set above then reads as Unprivileged and
  // PSP. In Handler mode above, the same CONTROL showed Privileged and MSP.
  EXPECT_EQ(ItemText(0x30, ItemValue(0x30, copy), nullptr), "Thread");
  EXPECT_EQ(ItemText(0x31, ItemValue(0x31, copy), nullptr), "Unprivileged");
  EXPECT_EQ(ItemText(0x32, ItemValue(0x32, copy), nullptr), "PSP");
  EXPECT_EQ(ItemText(0x109, ItemValue(0x109, copy), nullptr), "0   ");
  // IT bits 1-0 sit at xPSR bits 25-26 and IT bits 7-2 at bits 10-15, so 3 there and 2 here
  // combine as (2 << 2) | 3 = 0x0B.
  copy.core.xpsr = 0x01000000 | (0x3u << 25) | (0x2u << 10);  // IT state 0x0B
  // 0x0B has condition 0 (EQ) and mask 1011, so four instructions. Bits 3, 2 and 1 are 1, 0 and 1
  // against the condition's low bit 0, which gives the letters E, T, E after IT.
  EXPECT_EQ(ItemText(0x108, ItemValue(0x108, copy), nullptr), "ITETE EQ");
}

// FormatItem compares the value with previous. A different value sets changed and refreshed. The
// next unchanged display clears changed but still sets refreshed, so the highlight can be taken
// off.
TEST(RegisterValues, ChangedAndRefreshedFlagsFollowTheValue) {
  DisplayCopy copy;
  AgRegisterItem item{};
  item.number = 0;
  struct Step {
    uint32_t r0;
    bool changed;
    bool refreshed;
    const char* text;
  };
  // Each step formats after the refreshed flag was cleared, as the display function does.
  const Step steps[] = {
      {0, false, false, "0x00000000"},  // first display writes the empty text, marks nothing
      {5, true, true, "0x00000005"},    // changed
      {5, false, true, "0x00000005"},   // unchanged after a change: un-highlight
      {5, false, false, "0x00000005"},  // unchanged
  };
  for (const Step& s : steps) {
    copy.core.r[0] = s.r0;
    // Clearing refreshed before each call means each step sees only what FormatItem itself set.
    item.refreshed = 0;
    FormatItem(item, copy, nullptr);
    EXPECT_EQ(item.changed != 0, s.changed) << s.r0;
    EXPECT_EQ(item.refreshed != 0, s.refreshed) << s.r0;
    EXPECT_STREQ(item.text, s.text);
    // After each step previous holds the value just shown, and the next step compares against it.
    EXPECT_EQ(+item.previous, s.r0);
  }

  // Item 0x33 joins cycles[1] as the high word and cycles[0] as the low word: 1 * 2^32 + 7 =
  // 4294967303. The value is stored split across previous and previousHigh, and a preset changed
  // flag ends cleared with refreshed set.
  AgRegisterItem states{};
  states.number = 0x33;
  states.changed = 1;
  copy.core.cycles[0] = 7;
  copy.core.cycles[1] = 1;
  FormatItem(states, copy, nullptr);
  EXPECT_STREQ(states.text, "4294967303");
  EXPECT_EQ(+states.changed, 0);
  EXPECT_EQ(+states.refreshed, 1);
  EXPECT_EQ(+states.previous, 7u);
  EXPECT_EQ(+states.previousHigh, 1u);
}

// ApplyEdit stores the value in the part of the copy the item names, cutting xPSR fields to their
// width and merging them into the word. It returns whether the FPU block is affected and which
// mask bit to write back.
TEST(RegisterEdit, EachKindChangesItsPartAndNamesItsMask) {
  struct Case {
    uint16_t number;
    uint32_t value;
    uint32_t RgARMCM::*word;  // null: check the FPU block
    uint32_t expected;
    uint64_t mask;
  };
  // Every case starts from xPSR 0x01000010. N=1 sets bit 31, while N=2 keeps only bit 0 of the
  // value, so nothing changes. GE 0x1F keeps 0xF in bits 16-19. ISR 0x2A5 keeps 0xA5 in place of
  // 0x10. T=0 clears bit 24.
  const Case cases[] = {
      {0x11, 0x20000100, &RgARMCM::msp, 0x20000100, 1ull << 17},
      {0x12, 0x20000200, &RgARMCM::psp, 0x20000200, 1ull << 18},
      {0x100, 0x61000000, &RgARMCM::xpsr, 0x61000000, 1ull << 16},
      {0x101, 1, &RgARMCM::xpsr, 0x81000010, 1ull << 16},      // N: only bit 31
      {0x101, 2, &RgARMCM::xpsr, 0x01000010, 1ull << 16},      // cut to the field
      {0x106, 0x1F, &RgARMCM::xpsr, 0x010F0010, 1ull << 16},   // GE: bits 16-19
      {0x109, 0x2A5, &RgARMCM::xpsr, 0x010000A5, 1ull << 16},  // ISR: bits 0-8
      {0x107, 0, &RgARMCM::xpsr, 0x00000010, 1ull << 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number));
    DisplayCopy copy;
    // A fixed starting word makes the expected result show only the edited field.
    copy.core.xpsr = 0x01000010;
    AgValue value{};
    value.u32 = c.value;
    const auto edit = ApplyEdit(c.number, value, copy);
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->fpuBlock);
    EXPECT_EQ(edit->mask, c.mask);
    EXPECT_EQ(+(copy.core.*c.word), c.expected);
  }

  DisplayCopy copy;
  AgValue value{};
  value.u32 = 0xDEADBEEF;
  // For R7 the mask bit is the register number, 7.
  ASSERT_EQ(ApplyEdit(7, value, copy)->mask, 1ull << 7);
  EXPECT_EQ(+copy.core.r[7], 0xDEADBEEFu);
  value.u32 = 0x1FF;
  // Item 0x23 stores only the low byte of 0x1FF, 0xFF, in CONTROL, and names mask bit 20.
  ASSERT_EQ(ApplyEdit(0x23, value, copy)->mask, 1ull << 20);
  EXPECT_EQ(+copy.core.control, 0xFF);
  EXPECT_EQ(+copy.core.primask, 0) << "only the edited byte";

  value.u32 = 0x12345678;
  // Items 0x45 (raw word) and 0x65 (float) both write S5 in the FPU block under mask bit 37. The
  // float item narrows the double to single precision.
  auto edit = ApplyEdit(0x45, value, copy);
  EXPECT_TRUE(edit->fpuBlock);
  EXPECT_EQ(edit->mask, 1ull << 37);
  EXPECT_EQ(+copy.fpu.s[5], 0x12345678u);
  value.f64 = -2.25;
  EXPECT_EQ(ApplyEdit(0x65, value, copy)->mask, 1ull << 37);
  EXPECT_EQ(+copy.fpu.s[5], std::bit_cast<uint32_t>(-2.25f));
  value = AgValue{};
  value.u32 = 0x3F800000;  // a tiny double: the integer bits are taken
  // Narrowed as a float, this denormal double would become 0, yet S5 receives the raw low word
  // 0x3F800000.
  ApplyEdit(0x65, value, copy);
  EXPECT_EQ(+copy.fpu.s[5], 0x3F800000u);
  value.u32 = 2;
  // Value 2 lands in the rounding-mode field, bits 22-23: 2 << 22 = 0x00800000, with all other
  // FPSCR bits still 0.
  ApplyEdit(0x808, value, copy);
  EXPECT_EQ(+copy.fpu.fpscr, 0x00800000u);
}

// Display-only items and numbers outside the tables return no edit, even for an all-ones value.
// xPSR, CONTROL and FPSCR stay untouched.
TEST(RegisterEdit, ItemsWithoutAnEditChangeNothing) {
  for (uint16_t number : {0x30, 0x31, 0x32, 0x33, 0x34, 0x108, 0x10F, 0x600, 0x80F, 0x200}) {
    DisplayCopy copy;
    copy.core.xpsr = 0x01000000;
    AgValue value{};
    value.u32 = 0xFFFFFFFF;
    EXPECT_FALSE(ApplyEdit(number, value, copy)) << std::hex << number;
    EXPECT_EQ(+copy.core.xpsr, 0x01000000u);
    EXPECT_EQ(+copy.core.control, 0);
    EXPECT_EQ(+copy.fpu.fpscr, 0u);
  }
}

}  // namespace
}  // namespace nvkit::nvprobe
