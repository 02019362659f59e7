/*
 * Builds the register window's group and item tables. One fixed table lists every item with its
 * group, whether it is editable, and a bitmask of the layouts that show it. RegisterItems turns
 * the core type into one layout bit and keeps the rows with that bit set. It appends the FPU items
 * only for type 3 with an FPU. MakeItem turns each kept row into the IDE's item record.
 */
#include "regwin/register_layout.h"

#include <fmt/format.h>

#include <cstring>
#include <string>

namespace nvkit::nvprobe {
namespace {

// Which layouts show an item.
enum Shown : uint8_t {
  // Layout bits come from LayoutBit: 0x01 default, 0x02 type 2, 0x04 type 4, 0x08 type 3 and 0x10
  // type 5. So kType235 is 0x02 | 0x08 | 0x10 = 0x1A.
  kAll = 0x1F,
  kType2To5 = 0x1E,  // types 2, 3, 4 and 5
  kType235 = 0x1A,   // types 2, 3 and 5
  kType3 = 0x08,
};

struct ItemRow {
  uint16_t number;
  const char* name;
  uint16_t group;
  bool editable;
  uint8_t shown;
};

// The full table in the IDE's order; each layout takes the rows it shows.
constexpr ItemRow kItems[] = {
    {0, "R0", kGroupCore, true, kAll},
    {1, "R1", kGroupCore, true, kAll},
    {2, "R2", kGroupCore, true, kAll},
    {3, "R3", kGroupCore, true, kAll},
    {4, "R4", kGroupCore, true, kAll},
    {5, "R5", kGroupCore, true, kAll},
    {6, "R6", kGroupCore, true, kAll},
    {7, "R7", kGroupCore, true, kAll},
    {8, "R8", kGroupCore, true, kAll},
    {9, "R9", kGroupCore, true, kAll},
    {10, "R10", kGroupCore, true, kAll},
    {11, "R11", kGroupCore, true, kAll},
    {12, "R12", kGroupCore, true, kAll},
    {13, "R13 (SP)", kGroupCore, true, kAll},
    {14, "R14 (LR)", kGroupCore, true, kAll},
    {kItemPc, "R15 (PC)", kGroupCore, true, kAll},
    {kItemXpsr, "xPSR", kGroupCore, true, kAll},
    {0x101, "N", kGroupCore, true, kAll},
    {0x102, "Z", kGroupCore, true, kAll},
    {0x103, "C", kGroupCore, true, kAll},
    {0x104, "V", kGroupCore, true, kAll},
    {0x105, "Q", kGroupCore, true, kType235},
    {kItemGe, "GE", kGroupCore, true, kType3},
    {0x107, "T", kGroupCore, true, kAll},
    {kItemIt, "IT", kGroupCore, false, kType235},
    {kItemIsr, "ISR", kGroupCore, true, kAll},
    {0x10F, "", kGroupCore, false, kAll},
    {kItemMsp, "MSP", kGroupBanked, true, kAll},
    {kItemPsp, "PSP", kGroupBanked, true, kAll},
    {kItemBasepri, "BASEPRI", kGroupSystem, true, kType235},
    {kItemPrimask, "PRIMASK", kGroupSystem, true, kAll},
    {kItemFaultmask, "FAULTMASK", kGroupSystem, true, kType235},
    {kItemControl, "CONTROL", kGroupSystem, true, kAll},
    {kItemMode, "Mode", kGroupInternal, false, kAll},
    {kItemPrivilege, "Privilege", kGroupInternal, false, kType2To5},
    {kItemStack, "Stack", kGroupInternal, false, kAll},
    {kItemStates, "States", kGroupInternal, false, kType235},
    {kItemSeconds, "Sec", kGroupInternal, false, kType235},
};

// Numbered from 0x801 in this order, so they line up with the FPSCR entries of FieldOf's table: N
// is 0x801, RMode 0x808 and IOC 0x80E.
constexpr const char* kFpscrFields[] = {"N",     "Z",   "C",   "V",   "AHP", "DN",  "FZ",
                                        "RMode", "IDC", "IXC", "UFC", "OFC", "DZC", "IOC"};

// kDefault, and any value not listed, falls to bit 0x01. Note that type 3 maps to 0x08 and type 4
// to 0x04.
uint8_t LayoutBit(CoreType core) {
  switch (core) {
    case CoreType::kType2:
      return 0x02;
    case CoreType::kType3:
      return 0x08;
    case CoreType::kType4:
      return 0x04;
    case CoreType::kType5:
      return 0x10;
    case CoreType::kDefault:
      break;
  }
  return 0x01;
}

// The item is zero-initialised and the name is cut to sizeof(name) - 1 bytes, so the name always
// ends in a NUL. Only the PC item is flagged as the program counter.
AgRegisterItem MakeItem(uint16_t number, std::string_view name, uint16_t group, bool editable) {
  AgRegisterItem item{};
  item.kind = 1;
  item.group = group;
  item.number = number;
  std::memcpy(item.name, name.data(), std::min(name.size(), sizeof(item.name) - 1));
  item.isProgramCounter = number == kItemPc ? 1 : 0;
  item.isEditable = editable ? 1 : 0;
  return item;
}

// Appends 81 items: S0-S31 raw (0x40-0x5F), a non-editable "Float" item 0x600, S0-S31 as floats
// (0x60-0x7F), FPSCR, its 14 fields (0x801-0x80E) and an unnamed item 0x80F. With type 3's 38 rows
// this makes 119 items.
void AddFpuItems(std::vector<AgRegisterItem>& items) {
  for (uint16_t n = 0; n < 32; ++n) {
    items.push_back(MakeItem(kItemFpuRawFirst + n, fmt::format("S{}", n), kGroupFpu, true));
  }
  items.push_back(MakeItem(0x600, "Float", kGroupFpu, false));
  for (uint16_t n = 0; n < 32; ++n) {
    items.push_back(MakeItem(kItemFpuFloatFirst + n, fmt::format("S{}", n), kGroupFpu, true));
  }
  items.push_back(MakeItem(kItemFpscr, "FPSCR", kGroupFpu, true));
  uint16_t number = kItemFpscr + 1;
  for (const char* name : kFpscrFields) items.push_back(MakeItem(number++, name, kGroupFpu, true));
  items.push_back(MakeItem(0x80F, "", kGroupFpu, false));
}

}  // namespace

// The FPU group is added whenever `fpu` is set, whatever the core type.
std::vector<AgRegisterGroup> RegisterGroups(bool fpu) {
  std::vector<AgRegisterGroup> groups{
      {0, 3, "Core"}, {0, 0, "Banked"}, {0, 0, "System"}, {0, 1, "Internal"}};
  if (fpu) groups.push_back({0, 0, "FPU"});
  return groups;
}

// Counting the rows shows 30 items for the default layout, 31 for type 4, 37 for types 2 and 5,
// and 38 for type 3.
std::vector<AgRegisterItem> RegisterItems(CoreType core, bool fpu) {
  const uint8_t bit = LayoutBit(core);
  std::vector<AgRegisterItem> items;
  for (const ItemRow& row : kItems) {
    if ((row.shown & bit) != 0) {
      items.push_back(MakeItem(row.number, row.name, row.group, row.editable));
    }
  }
  if (core == CoreType::kType3 && fpu) AddFpuItems(items);
  return items;
}

}  // namespace nvkit::nvprobe
