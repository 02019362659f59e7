#include "ide/session_memory.h"

#include <vector>

namespace nvkit::host {

bool SessionMemory::Read(uint32_t address, std::span<uint8_t> out) {
  AgMemRange range{address, 0, 0, nullptr};
  return session_.AccessMemory(AG_MEM_READ, out.data(), static_cast<uint32_t>(out.size()), range) ==
         AG_MEM_OK;
}

bool SessionMemory::Write(uint32_t address, std::span<const uint8_t> bytes) {
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  AgMemRange range{address, 0, 0, nullptr};
  return session_.AccessMemory(AG_MEM_WRITE, data.data(), static_cast<uint32_t>(data.size()),
                               range) == AG_MEM_OK;
}

}  // namespace nvkit::host
