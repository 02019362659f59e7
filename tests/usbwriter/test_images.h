// Images for the simulated chips, written as real NVF, Intel HEX and binary files: the boot
// firmware's reset words taken from a blank chip of the model, pseudo-random program bytes, the
// device's firmware version at the version address and writable code options.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "usbwriter/chips/chip_tables.h"

namespace nvkit::test {

// The version bytes a simulated chip of `type` with `variantByte` reports.
std::array<uint8_t, 4> SimulatedVersion(int type, uint8_t variantByte);

// An image for `model` laid out as its variant: the NVF image for 8-bit types, the 64-kilobyte
// image for 32-bit types. `seed` varies the program bytes.
std::vector<uint8_t> ImageFor(const std::string& model, uint8_t variantByte, uint32_t seed = 1);

// Writes the files; `path` is returned for convenience.
std::string WriteNvf(const std::string& path, const std::string& chipName,
                     const std::vector<uint8_t>& image);
std::string WriteHex(const std::string& path, const std::vector<uint8_t>& image, std::size_t size);
std::string WriteBin(const std::string& path, const std::vector<uint8_t>& image, std::size_t size);

// A fresh folder under the temporary folder, removed by the caller.
std::string MakeTempFolder(const std::string& stem);

}  // namespace nvkit::test
