// The 8051 chip's code flash to and from files: an image loaded at start, the flash written out
// at the end.
#pragma once

#include <string>

#include "sim/mcs51/mcs51_target.h"
#include "sim/nvsim/nvsim_options.h"

namespace nvkit::sim::nvsim {

// Reads `image` and places it in code flash; false with `error` set when the file cannot be
// read or a segment lies outside flash (then nothing is placed).
bool LoadImageIntoChip(mcs51::Mcs51Target& chip, const ImageOption& image, std::string& error);
// Writes the whole code flash (flash size bytes) as a raw binary file.
bool SaveChipFlash(mcs51::Mcs51Target& chip, const std::string& path, std::string& error);

}  // namespace nvkit::sim::nvsim
