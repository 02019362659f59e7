// The device description of a flash algorithm (`FlashDevice`, 4256 bytes in the FLM file) and
// the checks its sector list must pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "flash/flm_file.h"

namespace nvkit::nvprobe {

inline constexpr std::size_t kFlashDeviceRecordSize = 4256;
inline constexpr std::size_t kMaxSectorRegions = 512;
inline constexpr uint32_t kSectorListEnd = 0xFFFFFFFF;

struct FlashSector {
  uint32_t size = kSectorListEnd;
  uint32_t offset = kSectorListEnd;  // relative to deviceStart

  bool IsEnd() const { return size == kSectorListEnd && offset == kSectorListEnd; }
};

struct FlashDevice {
  uint16_t version = 0;
  std::string deviceName;
  uint16_t deviceType = 0;
  uint32_t deviceStart = 0;
  uint32_t deviceSize = 0;
  uint32_t pageSize = 0;
  uint8_t erasedValue = 0;
  uint32_t programTimeout = 0;
  uint32_t eraseTimeout = 0;
  std::array<FlashSector, kMaxSectorRegions> sectors{};
};

// The record under the `FlashDevice` symbol, fields converted from the file's byte order and
// time-outs of 0 made 1. Nothing, with `error` set, when the symbol or its bytes are missing.
std::optional<FlashDevice> ReadFlashDevice(const FlmFile& file, std::string& error);

// The sector list's region count, or the failure text the user is shown: "Sector (%d): %s"
// for a bad entry, "Missing Flash Sectors Description." for an empty list.
struct SectorListCheck {
  uint32_t regions = 0;
  std::string failure;  // empty when the list is valid
};
SectorListCheck CheckSectorList(const FlashDevice& device);

}  // namespace nvkit::nvprobe
