// The maker's ISP chips as their documentation describes them: the model names each chip family
// answers to, what a family's boot firmware reports and how it enumerates, the memory layout and
// check values of each firmware variant, and how long erase and programming keep a chip busy.
// Written for the simulator on its own (the programmer keeps its own tables; a test compares
// the two), so a wrong value on one side cannot pass as right on both.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "nvkit/build_config.h"

namespace nvkit::sim::isp {

inline constexpr uint16_t kMakerVendorId = NVKIT_MAKER_VID;
inline constexpr int kChipFamilyCount = 13;
inline constexpr int kFirmwareVariantCount = 16;
inline constexpr int kBusyClassCount = 5;
// A chip leaves the factory with this ISP password (eight decimal digits).
inline constexpr std::string_view kFactoryIspPassword = "90319031";
// Option bytes 2-3 of the 32-bit families for code-security levels CS0..CS3.
inline constexpr std::array<uint16_t, 4> kSecurityWords = {0xFFFF, 0x5A5A, 0xA5A5, 0x55AA};

struct ChipModelName {
  std::string_view name;
  int family;
};

struct ChipFamily {
  std::string_view model;
  int type;
  uint16_t productId;
  std::array<uint8_t, 4> expectedVersion;  // 8-bit families: bytes 2 and 3 vary per chip
  int fixedVersionBytes;
  uint8_t variantCount;
  uint8_t firstVariant;
  int timingClass;
  int reportDataBytes;
};

// Word addresses into the image; sizes in bytes.
struct FirmwareVariant {
  std::string_view model;
  uint8_t index;
  uint32_t versionAddress;
  uint32_t fileSize;
  uint32_t checksumLength;
  uint32_t optionAddress;
  uint16_t securityMask;
  uint32_t xtalAddressOrEraseRepeat;
  uint16_t xtalMask;
  uint16_t blankSum;
  uint32_t eraseCount;
  uint32_t programBlocks;
  uint32_t eraseStart;
};

// Milliseconds.
struct BusyClass {
  uint32_t eraseStepWait;
  uint32_t blockWaitA;
  uint32_t blockWaitB;
};

std::optional<int> FamilyOfModel(std::string_view name);
// `type` 0..12, `index` 0..15, `busyClass` 0..4.
const ChipFamily& FamilyRecord(int type);
const FirmwareVariant& VariantRecord(int index);
const BusyClass& BusyClassRecord(int busyClass);
// The families 9-11: 32-bit cores with the 64-byte command form.
bool IsWideFamily(int type);
// The variant a chip's version bytes select; nothing past the family's variants.
std::optional<int> VariantOfVersion(int type, const std::array<uint8_t, 4>& version);

}  // namespace nvkit::sim::isp
