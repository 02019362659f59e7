// What ToolReg writes into TOOLS.INI, and where.
#pragma once

namespace nvkit::toolreg {

// The value of the driver's TDRVn key.
inline constexpr char kDriverText[] = "NVProbe\\NVPROBE.dll (\"NV-Probe Debugger\")";
// Marks an existing registration anywhere in the file.
inline constexpr char kSearchText[] = "=NVProbe\\NVPROBE.dll";
// Both sections get the driver; the IDE reads the first for its debugger list.
inline constexpr char kArmSection[] = "ARM";
inline constexpr char kArmAdsSection[] = "ARMADS";
// The CPU DLL value whose parenthesised list names the drivers offered for the CPU.
inline constexpr char kCpuDllKey[] = "CPUDLL1";
inline constexpr char kDriverKeyPrefix[] = "TDRV";
// Caption of ToolReg's own message boxes.
inline constexpr char kCaption[] = "ToolReg";

}  // namespace nvkit::toolreg
