// Where the IDE's MDK installation is, and its TOOLS.INI.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nvkit::toolreg {

inline constexpr char kMdkRoot[] = "HKEY_LOCAL_MACHINE";
inline constexpr char kMdkKey[] = "SOFTWARE\\Keil\\Products\\MDK\\";
inline constexpr char kMdkPathValue[] = "Path";

// The MDK folder registered by the IDE's installer; nothing when not registered.
std::optional<std::string> ReadMdkPath();
// TOOLS.INI in the folder that holds the MDK folder: the MDK path cut after its last separator
// (of either kind), then "TOOLS.INI"; backslashes become the platform's separator.
std::string ToolsIniPathFor(std::string_view mdkPath);

}  // namespace nvkit::toolreg
