// The register image with its valid mask. Mask bit n (0-20) stands for core word n; bit 31 with
// bits 32-63 for the FPU block.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>

namespace nvkit::nvprobe {

class TargetHost;

inline constexpr uint64_t kMaskPcXpsr = (1ull << 15) | (1ull << 16);
inline constexpr uint64_t kMaskAllCore = 0x7FFFFull | (1ull << 20);
// What one register read of the adapter brings: R0-R15, or PC with xPSR, MSP, PSP and the
// system word (core words 15-19, mask bits 15-20). The first also carries PC so that a refusal
// (a reply of zeros) shows.
inline constexpr uint64_t kMaskLowWords = 0xFFFFull;
inline constexpr uint64_t kMaskHighWords = 0x1F8000ull;
inline constexpr uint64_t kMaskFpu = (1ull << 31) | 0xFFFFFFFF00000000ull;
inline constexpr uint64_t kMaskFpuWord0 = 1ull << 32;

struct RegisterCache {
  RgARMCM core{};
  RgARMFPU fpu{};
  uint64_t valid = 0;

  void Invalidate() { valid = 0; }
};

// The core registers a read of `mask` fetches: whole adapter reads, so everything an exchange
// brings becomes valid (a step's PC read also serves a later SP or xPSR read).
uint64_t FetchedMask(uint64_t mask);

// Reads the registers of `mask` unless all are valid; 0 or the port's status. Every register the
// read brought is valid afterwards. A failure records the status and sets the fatal flag.
uint32_t FillRegisters(TargetHost& driver, uint64_t mask);
// Writes the given blocks (either may be null) with `mask`; 0 or the port's status. A failure
// records the status and sets the fatal flag; success invalidates the whole cache.
uint32_t WriteRegisters(TargetHost& driver, const RgARMCM* core, const RgARMFPU* fpu,
                        uint64_t mask);

}  // namespace nvkit::nvprobe
