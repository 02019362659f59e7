// The download image's Intel HEX reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  nvkit::image::ReadIntelHex(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
