// Loading the image of a chosen chip the way the tool's Load File does, with the lines it logs
// afterwards: the checksum and, for NVF files, the code options.
#pragma once

#include <string>
#include <vector>

#include "usbwriter/image/loaded_image.h"

namespace nvkit::usbwriter::image {

// Hex or bin for the 32-bit types, NVF for the others.
LoadedImage LoadImageForChip(const std::string& path, const std::string& chipName, int chipType);
// The lines logged after `loaded` succeeded: "NVF File is loaded.", "NVF Check Sum : ..." and
// the code options, or a separator and "HEX File Check Sum : ..." / "Bin File Check Sum : ...".
std::vector<std::string> LoadReportLines(const LoadedImage& loaded, const std::string& chipName,
                                         int chipType);

}  // namespace nvkit::usbwriter::image
