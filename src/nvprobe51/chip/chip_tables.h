// Chip identification from the chip tables: NVPROBE_C51.INI (standard parts, by chip ID) and
// NVPROBE_C51_CUSTOM.INI (customer parts, by customer code), both in the installation root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/adapter_link51.h"

namespace nvkit::nvprobe51 {

inline constexpr const char* kStandardTableFile = "NVPROBE_C51.INI";
inline constexpr const char* kCustomerTableFile = "NVPROBE_C51_CUSTOM.INI";
// A driver file whose path holds this text serves customer parts.
inline constexpr const char* kCustomerDriverMark = "NVE5C04";
inline constexpr const char* kStandardCustomerCode = "00000000000000000000000000000000";

enum class ChipMode { kStandard, kCustomer };

ChipMode ModeOfDriverPath(std::string_view driverPath);
// Customer parts carry a customer code, standard parts 32 zeros.
bool CustomerCodeFitsMode(ChipMode mode, std::string_view customerCode);
// The 16 keys tried for a chip ID, in order: "0x5120" ... "0x512f" for 0x5123.
std::string StandardKey(uint32_t chipId, uint32_t index);

// Looks the chip up in the mode's table under `root` and fills `data` (version, chip lines,
// device name, flash size; the connect payload only when the line has a third item). False
// when no non-empty line was found.
bool LookupChip(const std::string& root, ChipMode mode, uint32_t chipId,
                const std::string& customerCode, ChipTableData& data);

}  // namespace nvkit::nvprobe51
