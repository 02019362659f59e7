// Registry stand-in: string values in an INI file.
//
// File: named by NVKIT_REGISTRY, else $XDG_CONFIG_HOME/nvkit/registry.ini, else
// ~/.config/nvkit/registry.ini. One section per key, named by the root and the key path joined
// with '\' (HKEY_LOCAL_MACHINE\SOFTWARE\Keil\Products\MDK); in it one `ValueName=string` line per
// value. Names compare without regard to case; a trailing '\' of a key path is ignored. Values
// read as INI values do: blanks around them trimmed, matching quotes around them dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nvkit::platform {

// The store's file path as described above.
std::string RegistryFilePath();
// The string value, or nothing when the file, key or value is missing.
std::optional<std::string> RegistryReadString(std::string_view root, std::string_view keyPath,
                                              std::string_view valueName);
// Writes the value (creates file, folder and key as needed); true on success.
bool RegistryWriteString(std::string_view root, std::string_view keyPath,
                         std::string_view valueName, std::string_view value);

}  // namespace nvkit::platform
