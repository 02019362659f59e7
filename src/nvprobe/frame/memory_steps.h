// NVPROBE_MemorySteps: memory accesses with their requests sent ahead of
// the replies, for the host-side protocols that poll target memory (RTT). The adapter answers in
// request order, so the replies are read in the order the requests went.
#pragma once

#include <nvkit/nvprobe_info.h>

#include <cstdint>

namespace nvkit::nvprobe {

class Driver;

uint32_t MemorySteps(Driver& driver, NvprobeMemoryStep* steps, uint32_t count);

}  // namespace nvkit::nvprobe
