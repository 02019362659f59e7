// The 8051 register window's RegisterTable.ini: by chip ID, by customer device name, default.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_file.h"
#include "regwin/register_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string& path = nvkit::fuzz::WriteScratchFile(data, size, ".ini");
  for (const uint32_t chipId : {0u, 0x5120u, 0x5004u}) {
    nvkit::nvprobe51::ReadRegisterTable(path, chipId, "");
  }
  nvkit::nvprobe51::ReadRegisterTable(path, 0x5120, "NVE5004,customer");
  return 0;
}
