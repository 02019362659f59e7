// The library's exports by ordinal (index 0 is ordinal 1). A shared object has no ordinals; this
// table keeps them for hosts that bind by number and is checked against the exported symbols.
#pragma once

#include <array>
#include <string_view>

namespace nvkit::hidbridge {

inline constexpr std::array<std::string_view, 16> kExportsByOrdinal{
    "NVX_GetHIDCount",       "NVX_OpenHID",
    "NVX_CloseHID",          "NVX_GetHIDInfo",
    "NVX_OpenHIDMonitor1",   "NVX_OpenHIDMonitor2",
    "NVX_HIDReportOut",      "NVX_CloseHIDMonitor1",
    "NVX_CloseHIDMonitor2",  "NVX_OpenHIDWithID",
    "NVX_ToRegisterHwnd",    "NVX_HIDReportIn",
    "NVX_HIDSetFeature",     "NVX_HIDReportOutSetFeature",
    "NVX_SetCommtex_Status", "NVX_Commtex_Status",
};

// The export bound to `ordinal` (1-based); empty for an unknown ordinal.
constexpr std::string_view ExportName(unsigned ordinal) {
  return ordinal >= 1 && ordinal <= kExportsByOrdinal.size() ? kExportsByOrdinal[ordinal - 1]
                                                             : std::string_view{};
}

}  // namespace nvkit::hidbridge
