// The settings archive a built-in image may carry: unpacked into "SettingFiles" in the temporary
// folder when the tool enters built-in mode. The archive ("SettingFiles.zip") is written and
// unpacked in a fresh private folder beside it, and the result takes the place of "SettingFiles"
// only when the whole archive passed, so a refused archive leaves nothing behind and nothing
// planted in the shared temporary folder is written through. Nothing in the tool reads the
// unpacked files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nvkit::usbwriter::archive {

inline constexpr const char* kArchiveFileName = "SettingFiles.zip";
inline constexpr const char* kTargetFolderName = "SettingFiles";

// Does nothing for an empty archive (no resource). False, with the reason in `error`, when the
// archive cannot be written or unpacked, or "SettingFiles" is there but not a folder of this
// user closed to others; the caller keeps this from the user.
bool UnpackSettings(const std::vector<uint8_t>& archive, const std::string& tempFolder,
                    std::string& error);

}  // namespace nvkit::usbwriter::archive
