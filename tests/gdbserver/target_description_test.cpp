// What GDB is told: register numbers that match the core block, a memory map with the flash
// blocks and every other address reachable, and qXfer windows that end with "l".
#include "gdbserver/target_description.h"

#include <gtest/gtest.h>

namespace nvkit::host::gdb {
namespace {

TEST(TargetDescription, RegisterNumbersFollowTheDescription) {
  ASSERT_EQ(RegisterCount(), 21u);
  EXPECT_EQ(RegisterOfNumber(0)->index, 0u);
  EXPECT_EQ(std::string(RegisterOfNumber(13)->name), "SP");
  EXPECT_EQ(std::string(RegisterOfNumber(15)->name), "PC");
  EXPECT_EQ(std::string(RegisterOfNumber(16)->name), "xPSR");
  EXPECT_EQ(std::string(RegisterOfNumber(19)->name), "PRIMASK");
  EXPECT_EQ(RegisterOfNumber(19)->byte, 0);
  EXPECT_EQ(std::string(RegisterOfNumber(20)->name), "CONTROL");
  // 21, one past RegisterCount(), gives nothing.
  EXPECT_FALSE(RegisterOfNumber(21));
  // The XML must give the same numbers as RegisterOfNumber, e.g. regnum 15 for pc.
  const std::string xml = TargetDescriptionXml();
  EXPECT_NE(xml.find("<feature name=\"org.gnu.gdb.arm.m-profile\">"), std::string::npos);
  EXPECT_NE(xml.find("name=\"pc\" bitsize=\"32\" regnum=\"15\" type=\"code_ptr\""),
            std::string::npos);
  EXPECT_NE(xml.find("name=\"control\" bitsize=\"32\" regnum=\"20\""), std::string::npos);
}

TEST(TargetDescription, MemoryMapHasFlashBlocksAndRamAroundThem) {
  // Each entry gives start, length and block size; the first two blocks touch, so ram fills the
  // gap from 0x20000 up to 0x8000000 (length 0x7fe0000) and from 0x8000800 to 2^32 (length
  // 0xf7fff800).
  const FlashBlocks flash[] = {{0x0, 0x10000, 0x400, 0xFF},
                               {0x10000, 0x10000, 0x1000, 0xFF},
                               {0x08000000, 0x800, 0x800, 0xFF}};
  // The comparison starts at <memory-map>, so whatever precedes it in the document is not checked.
  EXPECT_EQ(MemoryMapXml(flash).substr(MemoryMapXml(flash).find("<memory-map>")),
            "<memory-map>"
            "<memory type=\"flash\" start=\"0x0\" length=\"0x10000\"><property "
            "name=\"blocksize\">0x400</property></memory>"
            "<memory type=\"flash\" start=\"0x10000\" length=\"0x10000\"><property "
            "name=\"blocksize\">0x1000</property></memory>"
            "<memory type=\"ram\" start=\"0x20000\" length=\"0x7fe0000\"/>"
            "<memory type=\"flash\" start=\"0x8000000\" length=\"0x800\"><property "
            "name=\"blocksize\">0x800</property></memory>"
            "<memory type=\"ram\" start=\"0x8000800\" length=\"0xf7fff800\"/>"
            "</memory-map>");
  // With no flash, one ram region spans the whole 32-bit space.
  EXPECT_NE(MemoryMapXml({}).find("<memory type=\"ram\" start=\"0x0\" length=\"0x100000000\"/>"),
            std::string::npos);
}

TEST(TargetDescription, XferWindowsSayWhetherMoreFollows) {
  // A window starts with 'm' when bytes remain after it and 'l' when it reaches the end: "abcdef"
  // at offset 4 with length 4 has only "ef" left, so "lef"; an offset at or past the end gives a
  // bare "l".
  EXPECT_EQ(XferWindow("abcdef", 0, 4), "mabcd");
  EXPECT_EQ(XferWindow("abcdef", 4, 4), "lef");
  EXPECT_EQ(XferWindow("abcdef", 0, 6), "labcdef");
  EXPECT_EQ(XferWindow("abcdef", 6, 4), "l");
  EXPECT_EQ(XferWindow("abcdef", 100, 4), "l");
  // Window data is binary-escaped, so '#' goes out as '}' followed by 0x03.
  EXPECT_EQ(XferWindow("a#b", 0, 3),
            "la}\x03"
            "b");
}

}  // namespace
}  // namespace nvkit::host::gdb
