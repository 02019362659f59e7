// The options word of the settings block ("-O"): which download functions run, and the cache
// bits no page edits.
#pragma once

#include <cstdint>

namespace nvkit::nvprobe51::options51 {

inline constexpr uint32_t kCacheData = 0x001;
inline constexpr uint32_t kCacheXdata = 0x002;
inline constexpr uint32_t kCacheCode = 0x004;
inline constexpr uint32_t kEraseFullChip = 0x100;
inline constexpr uint32_t kProgram = 0x200;
inline constexpr uint32_t kVerify = 0x400;
inline constexpr uint32_t kEraseCalibrated = 0x800;
// The two erase bits exclude each other; neither means "Do not Erase".
inline constexpr uint32_t kEraseBits = kEraseFullChip | kEraseCalibrated;
inline constexpr uint32_t kDownloadFunctions = 0xF00;
inline constexpr uint32_t kDefault = kEraseFullChip | kProgram | kVerify;

}  // namespace nvkit::nvprobe51::options51
