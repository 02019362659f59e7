/*
 * Decodes an IDE address into its space (chosen by the top byte), the offset sent to the adapter,
 * the attribute slot, and the read and write commands. Xdata and pdata share the xdata slot of
 * their bank and the same read command. Pdata and code get no write command.
 */
#include "target/memory_spaces.h"

namespace nvkit::nvprobe51 {
namespace {

constexpr uint32_t kCodeSlotBase = 0x000;
constexpr uint32_t kXdataSlotBase = 0x100;
constexpr uint32_t kSfrSlot = 0x200;
constexpr uint32_t kDataSlot = 0x201;

uint32_t Bank(uint32_t address) {
  return (address >> 16) & 0xFF;
}

}  // namespace

SpaceAddress DecodeAddress(uint32_t address) {
  const uint32_t top = address >> 24;
  // `wide` keeps 16 bits for code and xdata; `narrow` keeps 8 bits for data, idata and SFR.
  const auto wide = static_cast<uint16_t>(address & 0xFFFF);
  const auto narrow = static_cast<uint16_t>(address & 0xFF);
  switch (top) {
    case kSpaceXdata:
      return {Space51::kXdata, wide, kXdataSlotBase + Bank(address), &command51::kReadXdata,
              &command51::kWriteXdata};
    case kSpacePdata:
      return {Space51::kPdata, wide, kXdataSlotBase + Bank(address), &command51::kReadXdata,
              nullptr};
    case kSpaceDataSfr:
      // In space 0xF0, offsets from 0x80 up are SFRs and those below are direct data: 0xF0000090
      // gives SFR 0x90, while 0xF0000030 gives data 0x30.
      if (narrow >= kSfrBase) {
        return {Space51::kSfr, narrow, kSfrSlot, &command51::kReadSfr, &command51::kWriteSfr};
      }
      return {Space51::kData, narrow, kDataSlot, &command51::kReadData, &command51::kWriteData};
    case kSpaceIdata:
      // Idata uses the data commands and slot, so idata 0x30 and data 0x30 share one attribute
      // word.
      return {Space51::kIdata, narrow, kDataSlot, &command51::kReadData, &command51::kWriteData};
    default:  // 0x00, 0xFF and anything unknown: code
      return {Space51::kCode, wide, kCodeSlotBase + Bank(address), &command51::kReadCode, nullptr};
  }
}

bool IsByteSpace(Space51 space) {
  return space == Space51::kData || space == Space51::kIdata || space == Space51::kSfr;
}

}  // namespace nvkit::nvprobe51
