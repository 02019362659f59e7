/*
 * Wraps a simulated Cortex-M target for tests. It covers creating the target, reading and writing
 * little-endian words and byte ranges, reading core registers, placing Thumb halfwords in memory
 * with the PC pointed at them, loading an ELF's load segments into flash, and polling a condition
 * with a deadline. Failures are reported through gtest without stopping the caller: the read
 * helpers return zero or zero-filled bytes after a failed access, and an ASSERT in a void helper
 * ends only that helper.
 */
#include "target_test_support.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/little_endian.h"

namespace nvkit::test {

std::unique_ptr<sim::CortexMTarget> MakeTarget(const sim::CortexMConfig& config) {
  std::string error;
  auto target = sim::CortexMTarget::Create(config, error);
  // A failed creation logs the error but still returns the null pointer, so each caller checks the
  // result itself before using it.
  EXPECT_NE(target, nullptr) << error;
  return target;
}

std::vector<uint8_t> CanaryPattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    // The low byte of i*7 repeats every 256 bytes, and the i>>8 term breaks that repeat. With seed
    // 0x5A, i=1 gives 0x5D, and i=256 gives 0x5B rather than 0x5A.
    bytes[i] = static_cast<uint8_t>(seed ^ (i * 7) ^ (i >> 8));
  }
  return bytes;
}

uint32_t ReadWord(sim::CortexMTarget& target, uint32_t address) {
  // Zero-initialised, so a failed read makes ReadWord return 0.
  uint8_t bytes[4] = {};
  EXPECT_TRUE(target.ReadMemory(address, bytes)) << std::hex << address;
  return nvkit::platform::GetU32(bytes);
}

void WriteWord(sim::CortexMTarget& target, uint32_t address, uint32_t value) {
  uint8_t bytes[4];
  nvkit::platform::PutU32(bytes, value);
  EXPECT_TRUE(target.WriteMemory(address, bytes)) << std::hex << address;
}

std::vector<uint8_t> ReadBytes(sim::CortexMTarget& target, uint32_t address, size_t size) {
  std::vector<uint8_t> bytes(size);
  EXPECT_TRUE(target.ReadMemory(address, bytes)) << std::hex << address;
  return bytes;
}

uint32_t CoreRegister(sim::CortexMTarget& target, uint32_t selector) {
  uint32_t value = 0;
  EXPECT_TRUE(target.ReadCoreRegister(selector, value)) << "selector " << selector;
  return value;
}

void PlaceCodeAndSetPc(sim::CortexMTarget& target, uint32_t address,
                       std::initializer_list<uint16_t> halfwords) {
  std::vector<uint8_t> bytes;
  for (const uint16_t halfword : halfwords) {
    // Low byte first, so each halfword lands in memory little-endian, as the core fetches it.
    bytes.push_back(static_cast<uint8_t>(halfword));
    bytes.push_back(static_cast<uint8_t>(halfword >> 8));
  }
  ASSERT_TRUE(target.WriteMemory(address, bytes));
  // Sets only the xPSR T bit (bit 24); without it the core is not in Thumb state and cannot
  // execute the snippet.
  ASSERT_TRUE(target.WriteCoreRegister(sim::kRegXPSR, 0x01000000));
  ASSERT_TRUE(target.WriteCoreRegister(sim::kRegPC, address));
}

bool LoadFirmware(sim::CortexMTarget& target, const ElfFile& elf) {
  for (const ElfSegment& segment : elf.segments) {
    // Only non-empty load segments are written. The first segment LoadFlash refuses stops the
    // loop, and segments already written stay in flash.
    if (segment.type == ElfFile::kLoad && !segment.bytes.empty() &&
        !target.LoadFlash(segment.physicalAddress, segment.bytes)) {
      return false;
    }
  }
  return true;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so one that already holds returns true even with
  // a zero limit. Between polls the loop sleeps 1 ms.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace nvkit::test
