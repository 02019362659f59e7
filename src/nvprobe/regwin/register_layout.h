// The register window's groups and items as the IDE receives them: which registers it shows,
// under which group, and which of them the user may edit.
#pragma once

#include <nvkit/agdi.h>

#include <array>
#include <cstdint>
#include <vector>

namespace nvkit::nvprobe {

// Core types that choose the layout. The driver never determines the core, so it always shows
// the default layout; the others are there for a build that does.
enum class CoreType { kDefault, kType2, kType3, kType4, kType5 };

// Item numbers with a meaning of their own.
inline constexpr uint16_t kItemPc = 15;
inline constexpr uint16_t kItemMsp = 0x11;
inline constexpr uint16_t kItemPsp = 0x12;
inline constexpr uint16_t kItemBasepri = 0x20;
inline constexpr uint16_t kItemPrimask = 0x21;
inline constexpr uint16_t kItemFaultmask = 0x22;
inline constexpr uint16_t kItemControl = 0x23;
inline constexpr uint16_t kItemMode = 0x30;
inline constexpr uint16_t kItemPrivilege = 0x31;
inline constexpr uint16_t kItemStack = 0x32;
inline constexpr uint16_t kItemStates = 0x33;
inline constexpr uint16_t kItemSeconds = 0x34;
inline constexpr uint16_t kItemFpuRawFirst = 0x40;
inline constexpr uint16_t kItemFpuRawLast = 0x5F;
inline constexpr uint16_t kItemFpuFloatFirst = 0x60;
inline constexpr uint16_t kItemFpuFloatLast = 0x7F;
inline constexpr uint16_t kItemXpsr = 0x100;
inline constexpr uint16_t kItemGe = 0x106;
inline constexpr uint16_t kItemIt = 0x108;
inline constexpr uint16_t kItemIsr = 0x109;
inline constexpr uint16_t kItemFpscr = 0x800;
inline constexpr uint16_t kItemRMode = 0x808;

// Group indices.
enum RegisterGroup : uint16_t { kGroupCore, kGroupBanked, kGroupSystem, kGroupInternal, kGroupFpu };

// The group table: four groups, five with an FPU.
std::vector<AgRegisterGroup> RegisterGroups(bool fpu);
// The item table of a core type (with an FPU only for type 3): 30, 31, 37, 38 or 119 items.
std::vector<AgRegisterItem> RegisterItems(CoreType core, bool fpu);

}  // namespace nvkit::nvprobe
