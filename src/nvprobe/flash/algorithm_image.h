// The image a flash algorithm runs from: built-in routines for what the FLM file lacks, then the
// file's code and data, and the target address of every function (`FlashAlgoInfo`). Pure: the
// loader writes the image to the target and checks it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flash/flm_file.h"

namespace nvkit::nvprobe {

inline constexpr uint32_t kAbsent = 0xFFFFFFFF;
// The host buffer the image is staged in; the image must fit it.
inline constexpr uint32_t kStagingBufferSize = 64 * 1024;

// Target addresses of a loaded algorithm; kAbsent where the algorithm has no such function.
struct FlashAlgoInfo {
  uint32_t bufferAddress = kAbsent;
  uint32_t breakPoint = kAbsent;
  uint32_t init = kAbsent;
  uint32_t unInit = kAbsent;
  uint32_t calculateCrc = kAbsent;
  uint32_t blankCheck = kAbsent;
  uint32_t eraseChip = kAbsent;
  uint32_t eraseSector = kAbsent;
  uint32_t programPage = kAbsent;
  uint32_t verify = kAbsent;
  uint32_t staticBase = kAbsent;
  uint32_t stackTop = kAbsent;
  uint32_t stackSize = 64;
};

// Where the algorithm goes: the RAM area for algorithms and the device's page size.
struct AlgorithmRam {
  uint32_t start = 0;
  uint32_t size = 0;
  uint32_t pageSize = 0;
};

struct AlgorithmImage {
  FlashAlgoInfo info;
  std::vector<uint8_t> bytes;  // written at AlgorithmRam::start: prefix, then the file's bytes
};

// The image, or nothing with `line` holding the output line the user is shown ("" for a
// failure that has none) and `reason` what is wrong.
struct AlgorithmBuild {
  std::optional<AlgorithmImage> image;
  std::string line;
  std::string reason;
};
AlgorithmBuild BuildAlgorithmImage(const FlmFile& file, const AlgorithmRam& ram);

}  // namespace nvkit::nvprobe
