// An FLM file as the loader reads it: ELF, device description, sector list, algorithm image.
#include <cstddef>
#include <cstdint>
#include <string>

#include "flash/algorithm_image.h"
#include "flash/flash_device.h"
#include "flash/flm_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace nvkit::nvprobe;
  std::string error;
  const auto file = FlmFile::Parse(std::string(reinterpret_cast<const char*>(data), size), error);
  if (!file) return 0;
  if (const auto device = ReadFlashDevice(*file, error)) CheckSectorList(*device);
  BuildAlgorithmImage(*file, AlgorithmRam{0x20000000, 0x1000, 0x100});
  return 0;
}
