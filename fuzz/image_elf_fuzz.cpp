// The download image's ELF reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  nvkit::image::ReadElf(std::span<const uint8_t>(data, size));
  return 0;
}
