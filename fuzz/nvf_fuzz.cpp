// The NVF container reader; the first byte picks the chip the file is loaded for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_file.h"
#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/image/nvf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto names = nvkit::usbwriter::chips::ChipNames();
  const std::string chip(names[data[0] % names.size()].name);
  nvkit::usbwriter::image::LoadNvf(nvkit::fuzz::WriteScratchFile(data + 1, size - 1, ".nvf"),
                                   chip);
  return 0;
}
