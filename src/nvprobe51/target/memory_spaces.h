// The 8051 memory spaces as the IDE's 32-bit addresses name them by their top byte, with the
// adapter commands and the attribute-map slot of each.
#pragma once

#include <cstdint>

#include "link/command_table51.h"

namespace nvkit::nvprobe51 {

enum class Space51 { kCode, kXdata, kPdata, kData, kSfr, kIdata };

struct SpaceAddress {
  Space51 space;
  uint16_t offset;  // what travels to the adapter
  uint32_t slot;    // attribute-map slot
  const Command51* read;
  const Command51* write;  // null: writes are accepted and nothing is sent
};

inline constexpr uint32_t kSpaceXdata = 0x01;
inline constexpr uint32_t kSpaceDataSfr = 0xF0;
inline constexpr uint32_t kSpaceIdata = 0xF3;
inline constexpr uint32_t kSpacePdata = 0xFE;
inline constexpr uint32_t kSpaceCode = 0xFF;
inline constexpr uint16_t kSfrBase = 0x80;
// Space of one byte wide spaces: pieces never pass offset 0xFF.
inline constexpr uint32_t kByteSpaceSize = 0x100;
// Data writes below this offset touch the register banks.
inline constexpr uint16_t kRegisterBankEnd = 0x20;

SpaceAddress DecodeAddress(uint32_t address);
// Data, idata and SFR: offsets of one byte.
bool IsByteSpace(Space51 space);

}  // namespace nvkit::nvprobe51
