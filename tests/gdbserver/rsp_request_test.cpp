// Packet arguments as GDB sends them and as a broken or hostile client might: every malformed
// form gives nothing, ranges never wrap past the end of the address space.
#include "gdbserver/rsp_request.h"

#include <gtest/gtest.h>

namespace nvkit::host::gdb {
namespace {

TEST(RspRequest, AddressLengthPairs) {
  // Both fields are hex: "20000000,40" is 0x40 bytes at 0x20000000.
  const auto range = ParseAddressLength("20000000,40");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->address, 0x20000000u);
  EXPECT_EQ(range->length, 0x40u);
  EXPECT_TRUE(ParseAddressLength("ffffffff,1"));
  // "ffffffff,1" ends on the last byte of the 32-bit space, but "ffffffff,2" would wrap and
  // "1,100000000" has a length beyond 32 bits, so both fail, as do missing, extra or non-hex
  // fields.
  for (const char* bad :
       {"", ",", "10", "10,", ",4", "ffffffff,2", "1,100000000", "x,4", "4,4,4"}) {
    EXPECT_FALSE(ParseAddressLength(bad)) << bad;
  }
}

TEST(RspRequest, MemoryWritesCarryExactlyTheirLength) {
  const auto hex = ParseHexWrite("20000010,3:0a0b0c");
  ASSERT_TRUE(hex);
  EXPECT_EQ(hex->address, 0x20000010u);
  EXPECT_EQ(hex->bytes, "\x0a\x0b\x0c");
  // '}' escapes the next byte, XORed with 0x20: 0x03 becomes 0x23, '#'. The literal is split so
  // 'b' does not extend the \x03 escape.
  const auto binary = ParseBinaryWrite(
      "0,3:a}\x03"
      "b");
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->bytes, "a#b");
  EXPECT_TRUE(ParseBinaryWrite("0,0:")) << "GDB probes X support with an empty write";
  // The declared length must match the data exactly: "0,2:0a" gives one byte for two, "0,1:0a0b"
  // two for one.
  for (const char* bad : {"0,2:0a", "0,1:0a0b", "0,1:zz", "0,1", "0,1:0"}) {
    EXPECT_FALSE(ParseHexWrite(bad)) << bad;
  }
  EXPECT_FALSE(ParseBinaryWrite("0,2:a}"));
  const auto flash = ParseFlashWrite("400:abc");
  ASSERT_TRUE(flash);
  EXPECT_EQ(flash->address, 0x400u);
  EXPECT_EQ(flash->bytes, "abc");
  // Unlike the binary write, a flash write needs at least one byte, and its bytes may not run past
  // 0xffffffff.
  EXPECT_FALSE(ParseFlashWrite("400:"));
  EXPECT_FALSE(ParseFlashWrite("ffffffff:ab"));
}

struct PointCase {
  const char* text;
  std::optional<PointRequest> request;
};

TEST(RspRequest, PointRequests) {
  // Type 5 and the two-digit "01" are rejected, all three fields are required, and text after ';'
  // leaves the parsed fields unchanged.
  const PointCase cases[] = {
      {"0,7c,2", PointRequest{0, 0x7C, 2}},
      {"2,20000014,4", PointRequest{2, 0x20000014, 4}},
      {"1,7c,2;X2,0a", PointRequest{1, 0x7C, 2}},
      {"5,7c,2", {}},
      {"01,7c,2", {}},
      {"0,7c", {}},
      {"0,,2", {}},
      {"", {}},
  };
  for (const PointCase& c : cases) {
    const auto parsed = ParsePointRequest(c.text);
    ASSERT_EQ(parsed.has_value(), c.request.has_value()) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->type, c.request->type) << c.text;
    EXPECT_EQ(parsed->address, c.request->address) << c.text;
    EXPECT_EQ(parsed->kind, c.request->kind) << c.text;
  }
}

TEST(RspRequest, XferReadsAndRegisterValues) {
  // The last field is offset,length in hex, so "0,ffb" means length 0xffb from offset 0; the annex
  // may be empty, and only read requests carrying both numbers parse.
  const auto xfer = ParseXferRead("features:read:target.xml:0,ffb");
  ASSERT_TRUE(xfer);
  EXPECT_EQ(xfer->object, "features");
  EXPECT_EQ(xfer->annex, "target.xml");
  EXPECT_EQ(xfer->length, 0xFFBu);
  const auto map = ParseXferRead("memory-map:read::10,20");
  ASSERT_TRUE(map);
  EXPECT_EQ(map->annex, "");
  EXPECT_EQ(map->offset, 0x10u);
  EXPECT_FALSE(ParseXferRead("features:write:target.xml:0,10"));
  EXPECT_FALSE(ParseXferRead("features:read:target.xml"));

  // Register values travel as exactly eight hex digits in little-endian byte order: 0x7c is
  // "7c000000" and "01020304" is 0x04030201.
  EXPECT_EQ(RegisterHex(0x0000007C), "7c000000");
  EXPECT_EQ(ParseRegisterHex("7c000000"), 0x7Cu);
  EXPECT_FALSE(ParseRegisterHex("7c0000"));
  const auto write = ParseRegisterWrite("f=01020304");
  ASSERT_TRUE(write);
  // The register number before '=' is hex, so "f" is 15, and it may not be left out.
  EXPECT_EQ(write->number, 15u);
  EXPECT_EQ(write->value, 0x04030201u);
  EXPECT_FALSE(ParseRegisterWrite("f=0102"));
  EXPECT_FALSE(ParseRegisterWrite("=01020304"));
}

}  // namespace
}  // namespace nvkit::host::gdb
