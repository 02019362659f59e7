/*
 * Holds the fixed chip tables and the lookups into them: a model name leads to a family index, a
 * family row gives its first variant and variant count, and a firmware version byte picks a
 * variant within that range. The record accessors index the arrays directly, so callers must pass
 * an index inside the table. The family, variant and busy-class tables are sized by their count
 * constants, so a table with more rows than its constant fails to compile and one with fewer is
 * zero-filled.
 */
#include "sim/isp/chip_catalog.h"

#include <algorithm>

namespace nvkit::sim::isp {

namespace {

// Several names share one family; the second field indexes kFamilies.
constexpr ChipModelName kModelNames[] = {
    {"NVU101", 0},   {"NVU102", 0},   {"NVU103", 0},   {"NVU104", 0},  {"NVU105", 0},
    {"NVU106", 0},   {"NVU121", 1},   {"NVU122", 1},   {"NVU123", 1},  {"NVU131", 2},
    {"NVU132", 2},   {"NVU133", 2},   {"NVU101B", 3},  {"NVU102B", 3}, {"NVU103B", 3},
    {"NVU104B", 3},  {"NVU105B", 3},  {"NVU106B", 3},  {"NVU121B", 4}, {"NVU124B", 4},
    {"NVU122B", 4},  {"NVU123B", 4},  {"NVU133B", 5},  {"NVU161", 6},  {"NVU120C", 7},
    {"NVU117D", 8},  {"NVM31x", 9},   {"NVM32x", 10},  {"NVM33x", 11}, {"NVU181B", 12},
    {"NVU182B", 12}, {"NVU183B", 12}, {"NVU184B", 12},
};

// model, type, product id, version bytes, fixed bytes, variants, first variant, busy class,
// report data bytes
constexpr ChipFamily kFamilies[kChipFamilyCount] = {
    {"NVU100", 0, 0x7300, {0x00, 0x01, 0x00, 0x00}, 2, 2, 0, 0, 8},
    {"NVU120", 1, 0x7400, {0x00, 0x02, 0x00, 0x00}, 2, 2, 2, 2, 8},
    {"NVU130", 2, 0x7500, {0x00, 0x03, 0x00, 0x00}, 2, 1, 4, 3, 8},
    {"NVU100B", 3, 0x7600, {0x00, 0x04, 0x00, 0x00}, 2, 1, 5, 0, 8},
    {"NVU120B", 4, 0x7700, {0x00, 0x05, 0x00, 0x00}, 2, 1, 6, 2, 8},
    {"NVU130B", 5, 0x7500, {0x00, 0x06, 0x00, 0x00}, 2, 1, 7, 3, 8},
    {"NVU160", 6, 0x75F0, {0x00, 0x07, 0x00, 0x00}, 2, 1, 8, 4, 8},
    {"NVU120C", 7, 0x7700, {0x00, 0x08, 0x00, 0x00}, 2, 1, 9, 2, 8},
    {"NVU117D", 8, 0x7800, {0x00, 0x09, 0x00, 0x00}, 2, 2, 10, 2, 8},
    {"NVM310", 9, 0x7900, {0x20, 0x01, 0x00, 0x03}, 4, 1, 12, 2, 64},
    {"NVM320", 10, 0x7900, {0x20, 0x01, 0x00, 0x02}, 4, 1, 13, 2, 64},
    {"NVM330", 11, 0x7900, {0x20, 0x01, 0x00, 0x01}, 4, 1, 14, 2, 64},
    {"NVU181B", 12, 0x7B00, {0x00, 0x0A, 0x00, 0x00}, 2, 1, 15, 0, 64},
};

// model, index, version word, size, checksum length, option word, security mask, X'tal word or
// erase repeat, X'tal mask, blank sum, erase count, program blocks, erase start
constexpr FirmwareVariant kVariants[kFirmwareVariantCount] = {
    {"NVU100", 0, 0x200C, 0x5100, 0x4000, 0x27FC, 0x42, 0x27FF, 0x30, 0xB0B0, 0x40, 0x7FE, 0},
    {"NVU100", 1, 0x200C, 0x5100, 0x3F00, 0x27FC, 0x42, 0x27FF, 0x30, 0xB1B0, 0x3F, 0x7DE, 0},
    {"NVU120", 2, 0x0F8C, 0x2900, 0x1F00, 0x13FC, 0x02, 0x0000, 0x30, 0xD21F, 0x1F, 0x3DE, 0},
    {"NVU120", 3, 0x0F8C, 0x2900, 0x1E00, 0x13FC, 0x02, 0x0000, 0x30, 0xD31F, 0x1E, 0x3BE, 0},
    {"NVU130", 4, 0x288C, 0x6100, 0x5000, 0x2FFC, 0x02, 0x2FFF, 0x30, 0xA138, 0x50, 0x9FE, 0},
    {"NVU100B", 5, 0x200C, 0x5100, 0x3F00, 0x27FC, 0x42, 0x27FF, 0x30, 0xB1B0, 0x3F, 0x7DE, 0},
    {"NVU120B", 6, 0x0F8C, 0x2900, 0x1E00, 0x13FC, 0x02, 0x0000, 0x30, 0xD31F, 0x1E, 0x3BE, 0},
    {"NVU130B", 7, 0x288C, 0x6100, 0x5000, 0x2FFC, 0x02, 0x2FFF, 0x30, 0xA138, 0x50, 0x9FE, 0},
    {"NVU161", 8, 0x3A8C, 0x8100, 0x7400, 0x3FFC, 0x02, 0x3FFF, 0xE0, 0x8542, 0x74, 0xE7F, 0},
    {"NVU120C", 9, 0x0F8C, 0x2900, 0x1E00, 0x13FC, 0x02, 0x0000, 0x30, 0xD31F, 0x1E, 0x3BE, 0},
    {"NVU117D", 10, 0x0D10, 0x2100, 0x1A00, 0x0FFC, 0x02, 0x0000, 0x00, 0xD69D, 0x0C, 0x33E, 0},
    {"NVU117D", 11, 0x0D10, 0x2100, 0x1A00, 0x0FFC, 0x02, 0x0000, 0x00, 0xD69D, 0x0C, 0x33E, 0},
    {"NVM310", 12, 0, 0x10000, 0x200, 0, 0, 2, 0, 0x8000, 0x40, 0x400, 0},
    {"NVM320", 13, 0, 0x8000, 0x100, 0, 0, 1, 0, 0xC000, 0x20, 0x200, 0},
    {"NVM330", 14, 0, 0x4000, 0x100, 0, 0, 1, 0, 0xE000, 0x10, 0x100, 0},
    {"NVU181B", 15, 0x3C10, 0x8100, 0x7600, 0x3FFC, 0x02, 0x3FFF, 0x30, 0x7ACC, 0x3A, 0x1D8, 0},
};

// Indexed by a family's busy class; the families use classes 0 to 4, one row each.
constexpr BusyClass kBusyClasses[kBusyClassCount] = {
    {17, 0, 1}, {50, 50, 1}, {11, 0, 1}, {30, 0, 1}, {38, 0, 1},
};

}  // namespace

std::optional<int> FamilyOfModel(std::string_view name) {
  // Exact, case-sensitive match on the whole name.
  const auto* found = std::find_if(std::begin(kModelNames), std::end(kModelNames),
                                   [name](const ChipModelName& row) { return row.name == name; });
  if (found == std::end(kModelNames)) return std::nullopt;
  return found->family;
}

const ChipFamily& FamilyRecord(int type) {
  // No range check: type must lie in 0 to kChipFamilyCount - 1, as must the indices passed to the
  // two accessors below.
  return kFamilies[type];
}

const FirmwareVariant& VariantRecord(int index) {
  return kVariants[index];
}

const BusyClass& BusyClassRecord(int busyClass) {
  return kBusyClasses[busyClass];
}

bool IsWideFamily(int type) {
  // Both conditions must hold: in the table only types 9 to 11 qualify, and type 12, with 64
  // report bytes but 2 fixed bytes, does not.
  return FamilyRecord(type).reportDataBytes == 64 && FamilyRecord(type).fixedVersionBytes == 4;
}

std::optional<int> VariantOfVersion(int type, const std::array<uint8_t, 4>& version) {
  const ChipFamily& family = FamilyRecord(type);
  // Wide families keep the variant in version byte 2, the others in byte 3.
  const uint8_t variantByte = IsWideFamily(type) ? version[2] : version[3];
  // Family 0 has 2 variants from index 0, so byte 1 gives variant 1 and byte 2 gives none; family
  // 9 has one from index 12, so byte 0 gives 12.
  if (variantByte >= family.variantCount) return std::nullopt;
  return family.firstVariant + variantByte;
}

}  // namespace nvkit::sim::isp
