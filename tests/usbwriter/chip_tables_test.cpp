/*
 * Checks the programmer's chip tables in several ways. Name lookup is exact, and only the two
 * unlisted types are hidden from the chip list. Blank sums of the 32-bit types follow from their
 * image size. A device's bytes choose the variant. Every chip type, variant and timing record
 * matches the simulated chips' catalog field by field.
 */
#include "usbwriter/chips/chip_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "sim/isp/chip_catalog.h"
#include "usbwriter/chips/shipped_defaults.h"

namespace nvkit::usbwriter::chips {
namespace {

// Lookup is exact and case-sensitive. An unknown name gives type 0 from ChipTypeOf, while
// FindChipType gives no value.
TEST(ChipTables, NamesMatchExactlyAndUnknownNamesAreType0) {
  EXPECT_EQ(ChipTypeOf("NVU181B"), 12);
  EXPECT_EQ(ChipTypeOf("NVM32x"), 10);
  EXPECT_EQ(ChipTypeOf("NVU161"), 6);
  EXPECT_EQ(ChipTypeOf("nvu181b"), 0);
  EXPECT_EQ(ChipTypeOf("NVM32X"), 0);
  EXPECT_FALSE(FindChipType("NVM32X").has_value());
}

// Of the 33 names, the only ones not listed are those of types 5 and 6, which leaves 31.
TEST(ChipTables, ChipListOffersAllButTheTwoBuiltInOnlyNames) {
  const auto names = ChipNames();
  EXPECT_EQ(names.size(), 33u);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const ChipName& n) { return n.listed; }),
            31);
  for (const ChipName& name : names)
    EXPECT_EQ(name.listed, name.type != 5 && name.type != 6) << name.name;
}

// The 32-bit blank sums are the word sums of an erased memory of the image size.
TEST(ChipTables, WideBlankSumsAreWordSumsOfErasedMemory) {
  // fileSize / 2 counts 16-bit units, each 0xFFFF when erased, and the sum keeps only 16 bits. For
  // example, a 0x10000-byte image gives 0x8000 * 0xFFFF = 0x7FFF8000, stored as 0x8000.
  for (int type = 9; type <= 11; ++type) {
    const VariantRecord& variant = VariantRecordOf(ChipTypeRecordOf(type).firstVariant);
    const uint32_t words = variant.fileSize / 2;
    EXPECT_EQ(static_cast<uint16_t>(words * 0xFFFFu), variant.blankSum) << variant.model;
  }
}

// The four bytes come from the device. A byte that matches no variant of the given type gives
// nullopt rather than a default.
TEST(ChipTables, VariantFollowsTheDevicesVariantByte) {
  EXPECT_EQ(VariantOfDevice(0, {0x00, 0x01, 0x00, 0x01}), 1);
  EXPECT_EQ(VariantOfDevice(0, {0x00, 0x01, 0x00, 0x02}), std::nullopt);
  EXPECT_EQ(VariantOfDevice(8, {0x00, 0x09, 0x00, 0x01}), 11);
  EXPECT_EQ(VariantOfDevice(12, {0x00, 0x0A, 0x00, 0x01}), std::nullopt);
  EXPECT_EQ(VariantOfDevice(10, {0x20, 0x01, 0x00, 0x02}), 13);
  EXPECT_EQ(VariantOfDevice(10, {0x20, 0x01, 0x01, 0x02}), std::nullopt);
}

// The simulated chips keep their own catalog; the programmer's tables must say the same of
// every chip, or one of the two is wrong.
TEST(ChipTables, AgreeWithTheSimulatedChipsCatalog) {
  namespace sim = nvkit::sim::isp;
  EXPECT_EQ(kMakerVendorId, sim::kMakerVendorId);
  EXPECT_EQ(kSecurityWords, sim::kSecurityWords);
  EXPECT_EQ(std::string_view(kShippedIspPassword), sim::kFactoryIspPassword);
  // Each listed name's type must equal the simulated catalog's family for the same model.
  for (const ChipName& name : ChipNames())
    EXPECT_EQ(std::optional<int>(name.type), sim::FamilyOfModel(name.name)) << name.name;
  for (int type = 0; type < kChipTypeCount; ++type) {
    const ChipTypeRecord& ours = ChipTypeRecordOf(type);
    const sim::ChipFamily& chip = sim::FamilyRecord(type);
    // std::tie compares all the fields in one expectation, and a mismatch reports the chip type's
    // index.
    EXPECT_EQ(std::tie(ours.model, ours.type, ours.productId, ours.expectedVersion,
                       ours.fixedVersionBytes, ours.variantCount, ours.firstVariant,
                       ours.timingClass, ours.reportDataBytes),
              std::tie(chip.model, chip.type, chip.productId, chip.expectedVersion,
                       chip.fixedVersionBytes, chip.variantCount, chip.firstVariant,
                       chip.timingClass, chip.reportDataBytes))
        << "chip type " << type;
    EXPECT_EQ(Is32BitType(type), sim::IsWideFamily(type)) << "chip type " << type;
  }
  for (int index = 0; index < kVariantCount; ++index) {
    const VariantRecord& ours = VariantRecordOf(index);
    const sim::FirmwareVariant& chip = sim::VariantRecord(index);
    EXPECT_EQ(std::tie(ours.model, ours.index, ours.versionAddress, ours.fileSize,
                       ours.checksumLength, ours.optionAddress, ours.securityMask,
                       ours.xtalAddressOrEraseRepeat, ours.xtalMask, ours.blankSum, ours.eraseCount,
                       ours.programBlocks, ours.eraseStart),
              std::tie(chip.model, chip.index, chip.versionAddress, chip.fileSize,
                       chip.checksumLength, chip.optionAddress, chip.securityMask,
                       chip.xtalAddressOrEraseRepeat, chip.xtalMask, chip.blankSum, chip.eraseCount,
                       chip.programBlocks, chip.eraseStart))
        << "variant " << index;
  }
  // The loop bound comes from the simulated catalog, so each of its timing classes must also exist
  // in TimingClassOf.
  for (int timing = 0; timing < sim::kBusyClassCount; ++timing) {
    const TimingClass& ours = TimingClassOf(timing);
    const sim::BusyClass& chip = sim::BusyClassRecord(timing);
    EXPECT_EQ(std::tie(ours.eraseStepWait, ours.blockWaitA, ours.blockWaitB),
              std::tie(chip.eraseStepWait, chip.blockWaitA, chip.blockWaitB))
        << "timing class " << timing;
  }
}

}  // namespace
}  // namespace nvkit::usbwriter::chips
