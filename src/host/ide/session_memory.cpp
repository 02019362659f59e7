/*
 * Adapts IdeSession to the MemoryPort interface: reads and writes become single AG_MemAcc calls,
 * and a batch of steps goes to the driver's memory-steps call or, when the driver does not offer
 * it, to MemoryPort's default.
 */
#include "ide/session_memory.h"

#include <vector>

namespace nvkit::host {

bool SessionMemory::Read(uint32_t address, std::span<uint8_t> out) {
  AgMemRange range{address, 0, 0, nullptr};
  return session_.AccessMemory(AG_MEM_READ, out.data(), static_cast<uint32_t>(out.size()), range) ==
         AG_MEM_OK;
}

bool SessionMemory::Write(uint32_t address, std::span<const uint8_t> bytes) {
  // The bytes are copied because AccessMemory takes a non-const buffer.
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  AgMemRange range{address, 0, 0, nullptr};
  return session_.AccessMemory(AG_MEM_WRITE, data.data(), static_cast<uint32_t>(data.size()),
                               range) == AG_MEM_OK;
}

bool SessionMemory::Steps(std::span<const MemoryStep> steps) {
  std::vector<NvprobeMemoryStep> wire;
  wire.reserve(steps.size());
  for (const MemoryStep& step : steps) {
    wire.push_back({step.write ? 1u : 0u, step.address, step.bytes.data(),
                    static_cast<uint32_t>(step.bytes.size())});
  }
  // Any result other than done or not offered, such as a failed batch, returns false without
  // retrying step by step.
  switch (session_.MemorySteps(wire)) {
    case NVPROBE_STEPS_DONE:
      return true;
    case NVPROBE_STEPS_NOT_OFFERED:
      return MemoryPort::Steps(steps);
    default:
      return false;
  }
}

}  // namespace nvkit::host
