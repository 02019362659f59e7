// UsbWriter's Intel HEX and binary image reader; the first byte picks the chip type (9-11) and the
// format (by the file's extension).
#include <cstddef>
#include <cstdint>

#include "fuzz_file.h"
#include "usbwriter/image/hex_bin_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int chipType = 9 + data[0] % 3;  // the types with hex and bin images
  const char* extension = (data[0] & 0x80) != 0 ? ".bin" : ".hex";
  nvkit::usbwriter::image::LoadHexOrBin(
      nvkit::fuzz::WriteScratchFile(data + 1, size - 1, extension), chipType);
  return 0;
}
