// The arguments of the packets the server takes, split and range-checked: "addr,length",
// "addr,length:data", "type,addr,kind", "object:read:annex:offset,length". Pure text in,
// numbers out; anything malformed gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nvkit::host::gdb {

struct AddressLength {
  uint32_t address = 0;
  uint32_t length = 0;
};

// "addr,length" (m, vFlashErase); the range must not run past 0xFFFFFFFF.
std::optional<AddressLength> ParseAddressLength(std::string_view text);

struct MemoryWrite {
  uint32_t address = 0;
  std::string bytes;
};
// M: "addr,length:hex"; the data must hold exactly `length` bytes.
std::optional<MemoryWrite> ParseHexWrite(std::string_view text);
// X: "addr,length:binary" (escaped); the data must hold exactly `length` bytes.
std::optional<MemoryWrite> ParseBinaryWrite(std::string_view text);
// vFlashWrite: "addr:binary" (escaped); any non-empty length that fits the address space.
std::optional<MemoryWrite> ParseFlashWrite(std::string_view text);

struct PointRequest {
  int type = 0;  // 0 software, 1 hardware breakpoint, 2 write, 3 read, 4 access watchpoint
  uint32_t address = 0;
  uint32_t kind = 0;  // breakpoint: instruction length; watchpoint: bytes watched
};
// Z and z: "type,addr,kind", optionally followed by ";conditions" that are ignored.
std::optional<PointRequest> ParsePointRequest(std::string_view text);

struct XferRead {
  std::string object;
  std::string annex;
  uint32_t offset = 0;
  uint32_t length = 0;
};
// qXfer: "object:read:annex:offset,length".
std::optional<XferRead> ParseXferRead(std::string_view text);

// P: "n=value" with the value as target-order hex bytes (four of them).
struct RegisterWrite {
  uint32_t number = 0;
  uint32_t value = 0;
};
std::optional<RegisterWrite> ParseRegisterWrite(std::string_view text);

// A register value as GDB carries it: four bytes, least significant first, in hex.
std::string RegisterHex(uint32_t value);
// The reverse of RegisterHex; nothing unless exactly eight hex digits.
std::optional<uint32_t> ParseRegisterHex(std::string_view text);

}  // namespace nvkit::host::gdb
