// RollGen's Intel HEX reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rollgen/hex_image.h"

// Every input byte, NULs included, goes in as text, since the view takes an explicit size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  nvkit::rollgen::LoadHexImage(std::string_view(reinterpret_cast<const char*>(data), size), 0xFF);
  return 0;
}
