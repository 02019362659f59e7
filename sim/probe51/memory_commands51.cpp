// The chunked reads and writes: byte 4 the length (1-56), bytes 5-6 the address (big-endian),
// data from byte 8. A transfer that leaves its memory space is refused with 0x8F.
#include <fmt/format.h>

#include "sim/probe51/command_codes51.h"
#include "sim/probe51/commands51.h"
#include "sim/probe51/register_image51.h"

namespace nvkit::sim::probe51 {

namespace {

enum class Space { kSfr, kData, kXdata, kCode };

struct SpaceInfo {
  std::string_view name;
  uint32_t begin;
  uint32_t end;  // exclusive
};

// Any code other than the six listed maps to code memory.
Space SpaceOf(uint16_t code) {
  switch (code) {
    case kReadSfr:
    case kWriteSfr:
      return Space::kSfr;
    case kReadData:
    case kWriteData:
      return Space::kData;
    case kReadXdata:
    case kWriteXdata:
      return Space::kXdata;
    default:
      return Space::kCode;
  }
}

// The bounds checked by Fits: SFR is direct addresses 0x80-0xFF, data is the 256-byte internal
// RAM, xdata is the full 64 KiB, and code ends at the configured flash size.
SpaceInfo InfoOf(Space space, const mcs51::Mcs51Target& target) {
  switch (space) {
    case Space::kSfr:
      return {"SFR", 0x80, 0x100};
    case Space::kData:
      return {"data", 0x00, 0x100};
    case Space::kXdata:
      return {"xdata", 0x0000, 0x10000};
    case Space::kCode:
      break;
  }
  return {"code", 0x0000, target.Config().flashSize};
}

// SFR bytes go through ReadDirect rather than a raw array. The other spaces index the core's
// arrays directly, relying on Fits having bounded the address.
uint8_t ReadByte(const mcs51::Mcs51Core& core, Space space, uint32_t address) {
  switch (space) {
    case Space::kSfr:
      return core.ReadDirect(static_cast<uint8_t>(address));
    case Space::kData:
      return core.idata[address];
    case Space::kXdata:
      return core.xdata[address];
    case Space::kCode:
      break;
  }
  return core.code[address];
}

void WriteByte(mcs51::Mcs51Core& core, Space space, uint32_t address, uint8_t value) {
  if (space == Space::kSfr) {
    core.WriteDirect(static_cast<uint8_t>(address), value);
  } else if (space == Space::kData) {
    core.idata[address] = value;
  } else {
    core.xdata[address] = value;
  }
}

struct Transfer {
  uint8_t length;
  uint16_t address;
};

std::string Describe(const SpaceInfo& info, Transfer transfer) {
  return fmt::format("{} 0x{:04X} length {}", info.name, transfer.address, transfer.length);
}

// Example: SFR at 0xF0 with length 16 ends at 0x100 and fits, while length 17 ends at 0x101 and is
// refused. The sum is computed in int after promotion, so 0xFFFF + 56 does not wrap to a small
// address.
bool Fits(const SpaceInfo& info, Transfer transfer) {
  return transfer.length >= 1 && transfer.length <= kChunkLimit && transfer.address >= info.begin &&
         transfer.address + transfer.length <= info.end;
}

}  // namespace

std::string ReadMemory(Command51Context& context, const Request51& request) {
  const Space space = SpaceOf(request.Code());
  const SpaceInfo info = InfoOf(space, context.target);
  const Transfer transfer{request.U8(4), request.BigEndian16(5)};
  if (!Fits(info, transfer))
    return ReplyStatus(context, request, kStatusMemoryRefused, Describe(info, transfer));
  // The reply carries the command's high byte and the OK status. Data starts at offset 8, and the
  // bytes past the chunk stay zero.
  Reply51 reply(request.Code(), kStatusOk);
  // The whole chunk is read inside one WithCore call rather than one call per byte.
  context.target.WithCore([&](const mcs51::Mcs51Core& core) {
    for (uint8_t i = 0; i < transfer.length; ++i)
      reply[kDataOffset + i] = ReadByte(core, space, transfer.address + i);
  });
  context.Send(reply);
  return fmt::format("{} -> 0x{:02X}", Describe(info, transfer), kStatusOk);
}

std::string WriteMemory(Command51Context& context, const Request51& request) {
  const Space space = SpaceOf(request.Code());
  const SpaceInfo info = InfoOf(space, context.target);
  const Transfer transfer{request.U8(4), request.BigEndian16(5)};
  // The span is taken before the length is checked. It is clamped to 56, so 8 + 56 = 64 never runs
  // past the request, and a length of 0 gives an empty span.
  const std::span<const uint8_t> data =
      request.Bytes(kDataOffset, std::min<size_t>(transfer.length, kChunkLimit));
  // Write SFR at 0x0100 is not a memory write but the register block write, and Fits is skipped
  // because 0x100 lies outside the SFR range. The length picks PC only (2) or the whole block
  // (31).
  if (space == Space::kSfr && transfer.address == kRegisterBlockAddress) {
    const bool written = context.target.WithCore(
        [&](mcs51::Mcs51Core& core) { return WriteRegisterBlock(core, data); });
    // For any length other than 2 or 31, WriteRegisterBlock returns false, and the reply carries
    // the memory-refused status.
    return ReplyStatus(context, request, written ? kStatusOk : kStatusMemoryRefused,
                       fmt::format("register block length {}", transfer.length));
  }
  if (!Fits(info, transfer))
    return ReplyStatus(context, request, kStatusMemoryRefused, Describe(info, transfer));
  // All bytes of the chunk are written within one WithCore call.
  context.target.WithCore([&](mcs51::Mcs51Core& core) {
    for (uint8_t i = 0; i < transfer.length; ++i)
      WriteByte(core, space, transfer.address + i, data[i]);
  });
  return ReplyStatus(context, request, kStatusOk, Describe(info, transfer));
}

}  // namespace nvkit::sim::probe51
