// Helpers shared by the Cortex-M target tests: word access, canary fill, code snippets in RAM,
// firmware loading.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cortexm_target.h"
#include "elf_file.h"

namespace nvkit::test {

inline constexpr auto kWaitLimit = std::chrono::milliseconds(5000);

// Thumb encodings used by the snippets.
namespace thumb {
inline constexpr uint16_t kLdrR1FromR0 = 0x6801;  // ldr r1, [r0]
inline constexpr uint16_t kStrR1ToR0 = 0x6001;    // str r1, [r0]
inline constexpr uint16_t kNop = 0xBF00;
inline constexpr uint16_t kBkpt = 0xBE00;
inline constexpr uint16_t kBranchToSelf = 0xE7FE;  // b .
inline constexpr uint16_t kUdf = 0xDE00;
inline constexpr uint16_t MovsR0(uint8_t value) {
  return static_cast<uint16_t>(0x2000 | value);
}
}  // namespace thumb

std::unique_ptr<sim::CortexMTarget> MakeTarget(const sim::CortexMConfig& config = {});

// A byte pattern that differs from address to address, so shifted or stray writes show.
std::vector<uint8_t> CanaryPattern(size_t size, uint8_t seed);

uint32_t ReadWord(sim::CortexMTarget& target, uint32_t address);
void WriteWord(sim::CortexMTarget& target, uint32_t address, uint32_t value);
std::vector<uint8_t> ReadBytes(sim::CortexMTarget& target, uint32_t address, size_t size);
uint32_t CoreRegister(sim::CortexMTarget& target, uint32_t selector);

// Writes the halfwords at `address` and points PC there (halted core), Thumb state.
void PlaceCodeAndSetPc(sim::CortexMTarget& target, uint32_t address,
                       std::initializer_list<uint16_t> halfwords);

// Loads every loadable segment at its physical address into flash; false if one does not fit.
bool LoadFirmware(sim::CortexMTarget& target, const ElfFile& elf);

// Test names of parameterised cases whose parameter carries a `name`.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& testCase) {
  return testCase.param.name;
}

// Polls `condition` until it holds or the limit passes.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = kWaitLimit);

}  // namespace nvkit::test
