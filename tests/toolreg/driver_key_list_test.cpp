/*
 * Checks the text helpers that register the probe driver in TOOLS.INI, each through a table of
 * inputs and expected results. FindRegisteredKey locates the key in front of the driver's
 * registration. SplitAtLastCloseParen and InsertDriverKey place a TDRVn entry into a CPU list in
 * number order. The remaining cases cover the last list entry, key naming and where TOOLS.INI lies
 * relative to the MDK folder.
 */
#include "toolreg/driver_key_list.h"

#include <gtest/gtest.h>

#include "toolreg/mdk_location.h"

namespace nvkit::toolreg {
namespace {

// The table pins several rules. The match on the DLL name is case-sensitive. The key keeps a space
// before '='. A match is not accepted across a line end. A registration whose key is not a TDRV
// key is skipped for the next one. Text with no 'T' gives the whole text before '=' with number 0.
TEST(RegisteredKey, IsTheTdrvKeyInFrontOfTheFirstRegistration) {
  struct Case {
    const char* text;
    std::optional<std::string> key;
    long long number;
  } const cases[] = {
      {"[ARM]\nTDRV5=NVProbe\\NVPROBE.dll (\"x\")\n", "TDRV5", 5},
      {"[ARM]\r\nTDRV12=NVProbe\\NVPROBE.dll\r\nTDRV3=NVProbe\\NVPROBE.dll\r\n", "TDRV12", 12},
      {"[ARM]\nTDRV5 =NVProbe\\NVPROBE.dll\n", "TDRV5 ", 5},
      {"[ARM]\nTDRV1=BIN\\Other.dll\n", std::nullopt, 0},                 // not registered
      {"[ARM]\nTDRV1=nvprobe\\nvprobe.dll\n", std::nullopt, 0},           // case-sensitive
      {"[ARM]\nPATH=x\nDriver=NVProbe\\NVPROBE.dll\n", std::nullopt, 0},  // 'T' then 'H'
      {"[ARM]\nTDRV9=x\ntdrv5=NVProbe\\NVPROBE.dll\n", std::nullopt, 0},  // across a line end
      {"[ARM]\nPATH=NVProbe\\NVPROBE.dll\nTDRV7=NVProbe\\NVPROBE.dll\n", "TDRV7", 7},  // next one
      {"k=NVProbe\\NVPROBE.dll\n", "k", 0},  // no 'T' at all: the text before, number 0
  };
  for (const Case& c : cases) {
    const auto found = FindRegisteredKey(c.text);
    ASSERT_EQ(found.has_value(), c.key.has_value()) << c.text;
    if (!found) continue;
    EXPECT_EQ(found->key, *c.key) << c.text;
    EXPECT_EQ(found->number, c.number) << c.text;
  }
}

// The new key goes after the last entry whose number is not greater. For example, 5 into 0,1,9
// lands after TDRV1. If it would come first, the list is empty, or there is no ')', the result is
// nullopt. Text after the last ')' is kept as the tail.
TEST(DriverKeyInsertion, PlacesTheKeyInNumberOrder) {
  struct Case {
    long long number;
    const char* value;
    std::optional<std::string> result;
  } const cases[] = {
      {5, "CPU.DLL(TDRV0,TDRV1,TDRV9)", "CPU.DLL(TDRV0,TDRV1,TDRV5,TDRV9)"},
      {10, "CPU.DLL(TDRV0,TDRV1,TDRV9)", "CPU.DLL(TDRV0,TDRV1,TDRV9,TDRV10)"},
      {9, "CPU.DLL(TDRV0,TDRV9)", "CPU.DLL(TDRV0,TDRV9,TDRV9)"},  // equal goes after
      {0, "CPU.DLL(TDRV0,TDRV3,TDRV7)", "CPU.DLL(TDRV0,TDRV0,TDRV3,TDRV7)"},
      {1, "CPU.DLL(TDRV3,TDRV7)", std::nullopt},  // would come first
      {4, "CPU.DLL()", std::nullopt},             // no entry to go after
      {4, "CPU.DLL(TDRV3,TDRV7", std::nullopt},   // no ')': empty list part
      {4, "CPU.DLL(TDRV3,TDRV7) extra", "CPU.DLL(TDRV3,TDRV4,TDRV7) extra"},
  };
  for (const Case& c : cases) {
    const ListParts parts = SplitAtLastCloseParen(c.value);
    EXPECT_EQ(InsertDriverKey(c.number, parts.list, parts.tail), c.result) << c.value;
  }
}

// The entry is the text after the last ',' or '('; with neither, the whole string.
TEST(DriverKeyList, LastEntryAndKeyName) {
  EXPECT_EQ(LastListEntry("CPU.DLL(TDRV0,TDRV1,TDRV9"), "TDRV9");
  EXPECT_EQ(LastListEntry("CPU.DLL(TDRV0"), "TDRV0");
  EXPECT_EQ(LastListEntry("TDRV4"), "TDRV4");
  EXPECT_EQ(DriverKeyName(10), "TDRV10");
}

// The file goes one level above the MDK folder, and backslashes become '/'. With a trailing
// separator the folder itself is used. With no separator the result is a bare TOOLS.INI.
TEST(ToolsIniPath, IsBesideTheMdkFolder) {
  struct Case {
    const char* mdk;
    const char* toolsIni;
  } const cases[] = {
      {"/opt/keil/ARM", "/opt/keil/TOOLS.INI"},
      {"/opt/keil/ARM/", "/opt/keil/ARM/TOOLS.INI"},
      {"C:\\Keil\\ARM", "C:/Keil/TOOLS.INI"},
      {"ARM", "TOOLS.INI"},
      {"", "TOOLS.INI"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToolsIniPathFor(c.mdk), c.toolsIni) << c.mdk;
}

}  // namespace
}  // namespace nvkit::toolreg
