// The chip tables: which chip type a model name is, what each chip type's boot firmware reports,
// the memory layout and check values of each firmware variant, and the waits of each timing
// class. Constant facts with no logic of the tool, so the chip simulator can read them too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "nvkit/build_config.h"

namespace nvkit::usbwriter::chips {

// The maker's USB vendor identifier, carried by every chip's ISP firmware.
inline constexpr uint16_t kMakerVendorId = NVKIT_MAKER_VID;
inline constexpr int kChipTypeCount = 13;
inline constexpr int kVariantCount = 16;

struct ChipName {
  std::string_view name;
  int type;
  bool listed;  // offered by CHIP LIST; the others only come from a built-in image
};

struct ChipTypeRecord {
  std::string_view model;
  int type;
  uint16_t productId;  // of the chip's ISP firmware
  std::array<uint8_t, 4> expectedVersion;
  // How many leading version bytes identify the type: 2 for the 8-bit types (bytes 2 and 3 come
  // from each device, byte 3 selecting the variant), 4 for the 32-bit types (byte 2 selects it).
  int fixedVersionBytes;
  uint8_t variantCount;
  uint8_t firstVariant;
  int timingClass;
  int reportDataBytes;  // 8 or 64: the feature report is this plus the report-ID byte
};

// Addresses are word addresses into the image; sizes are bytes.
struct VariantRecord {
  std::string_view model;
  uint8_t index;
  uint32_t versionAddress;
  uint32_t fileSize;  // 32-bit types: image size of the word-sum checksum
  uint32_t checksumLength;
  uint32_t optionAddress;
  uint16_t securityMask;
  uint32_t xtalAddressOrEraseRepeat;  // 32-bit types: Delay repetitions per erase percent
  uint16_t xtalMask;
  uint16_t blankSum;
  uint32_t eraseCount;
  uint32_t programBlocks;
  uint32_t eraseStart;
};

// Waits in milliseconds.
struct TimingClass {
  uint32_t eraseStepWait;
  uint32_t blockWaitA;
  uint32_t blockWaitB;
};

// Code-security levels CS0..CS3 as the security word of the 32-bit types' option bytes 2-3.
inline constexpr std::array<uint16_t, 4> kSecurityWords = {0xFFFF, 0x5A5A, 0xA5A5, 0x55AA};
// Shown when CS3 is chosen: a chip at CS3 is refused by the ISP firmware afterwards.
inline constexpr const char* kCs3Warning =
    "NOT available to change level by ISP after Setting, Please use FLEXWRITER!!!";

// All 33 rows in table order (the CHIP LIST order of the listed ones).
std::span<const ChipName> ChipNames();
// Exact, case-sensitive match; nothing for a name not in the table.
std::optional<int> FindChipType(std::string_view name);
// The chip type of a model name, 0 when the name is not in the table.
int ChipTypeOf(std::string_view name);
// `type` must be 0..12.
const ChipTypeRecord& ChipTypeRecordOf(int type);
// `index` must be 0..15.
const VariantRecord& VariantRecordOf(int index);
// `timingClass` must be 0..4.
const TimingClass& TimingClassOf(int timingClass);
// Types 9-11: 64-byte command form, word-sum checksum, option word with the security level.
bool Is32BitType(int type);
// The variant a device of `type` runs, from the version bytes it reports; nothing when that
// byte points past the type's variants (the variant byte of a 32-bit type must be 0).
std::optional<int> VariantOfDevice(int type, const std::array<uint8_t, 4>& version);

}  // namespace nvkit::usbwriter::chips
