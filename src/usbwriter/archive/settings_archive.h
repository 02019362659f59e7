// The settings archive a built-in image may carry: written to the temporary folder as
// "SettingFiles.zip" and unpacked into "SettingFiles" beside it when the tool enters built-in
// mode. Nothing in the tool reads the unpacked files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nvkit::usbwriter::archive {

inline constexpr const char* kArchiveFileName = "SettingFiles.zip";
inline constexpr const char* kTargetFolderName = "SettingFiles";

// Does nothing for an empty archive (no resource). False, with the reason in `error`, when the
// archive file cannot be written or the extraction fails; the caller keeps this from the user.
bool UnpackSettings(const std::vector<uint8_t>& archive, const std::string& tempFolder,
                    std::string& error);

}  // namespace nvkit::usbwriter::archive
