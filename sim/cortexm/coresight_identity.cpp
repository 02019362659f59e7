/*
 * Builds the peripheral and component ID words of a debug component from its part number and
 * class. Each word carries one identification byte in its low 8 bits. ReadIdentificationWord
 * selects the word by offset range and the two helpers compute its byte. Offsets outside the three
 * 16-byte ranges yield nothing, so a component can fall back to its own registers.
 */
#include "coresight_identity.h"

#include "debug_registers.h"

namespace nvkit::sim {
namespace {

// JEP106 identity of the architecture owner: continuation code 4, identity 0x3B.
constexpr uint32_t kJep106Continuation = 0x4;
constexpr uint32_t kJep106Identity = 0x3B;
constexpr uint32_t kJedecUsed = 0x8;

uint32_t PeripheralIdByte(const CoresightIdentity& identity, uint32_t index) {
  switch (index) {
    case 0:
      return identity.partNumber & 0xFF;
    case 1:
      // PID1 packs the low four bits of the identity code above bits 11:8 of the part number.
      return ((kJep106Identity & 0xF) << 4) | ((identity.partNumber >> 8) & 0xF);
    case 2:
      // PID2 carries the remaining three identity bits together with the flag that a JEDEC code is
      // used.
      return (kJep106Identity >> 4) | kJedecUsed;
    case 4:
      return kJep106Continuation;
    default:
      return 0;
  }
}

uint32_t ComponentIdByte(const CoresightIdentity& identity, uint32_t index) {
  constexpr uint32_t kPreamble[4] = {0x0D, 0x00, 0x05, 0xB1};
  // index is 0..3 here. Only CID1 depends on the component (its class in bits 7:4); the other
  // three bytes come from the fixed preamble.
  return index == 1 ? (uint32_t{identity.componentClass} << 4) : kPreamble[index];
}

}  // namespace

std::optional<uint32_t> ReadIdentificationWord(const CoresightIdentity& identity, uint32_t offset) {
  using namespace armv6m::coresight;
  if (offset >= kCid0 && offset < kCid0 + 16) {
    return ComponentIdByte(identity, (offset - kCid0) / 4);
  }
  if (offset >= kPid0 && offset < kPid0 + 16) {
    return PeripheralIdByte(identity, (offset - kPid0) / 4);
  }
  if (offset >= kPid4 && offset < kPid4 + 16) {
    return PeripheralIdByte(identity, 4 + (offset - kPid4) / 4);
  }
  return std::nullopt;
}

}  // namespace nvkit::sim
