// The options string: defaults, round trips and the parser's tolerance of malformed text.
#include "options/options_string.h"

#include <gtest/gtest.h>
#include <nvkit/agdi.h>

namespace nvkit::nvprobe {
namespace {

// WriteOptions must reproduce this text byte for byte, including the order and spacing of the
// options.
constexpr const char* kDefaultText =
    "-U -O78 -S0 -C-1 -TO18 -TC10000000 -TP21 -TDS8007 -TDT0 -TDC1F -TIEFFFFFFFF -TIP8 -FO7 "
    "-FD20000000 -FC2000 -FN0";

// Parses with an empty driver path and no project record.
DriverOptions Parse(std::string_view text) {
  return ParseOptions("", text, nullptr);
}

TEST(OptionsString, DefaultsAreWrittenAsDocumented) {
  EXPECT_EQ(WriteOptions(DefaultOptions(nullptr)), kDefaultText);
}

// -O78 gives debugOptions 0x4E, so that value reads as decimal 78. -C-1 selects device -1. The two
// digits of -TP21 split into protocol 2 and width code 1.
TEST(OptionsString, DefaultTextParsesBackToDefaults) {
  const DriverOptions parsed = Parse(kDefaultText);
  EXPECT_EQ(parsed.serialNumber, "");
  EXPECT_EQ(WriteOptions(parsed), kDefaultText);
  EXPECT_EQ(parsed.debugOptions, 0x4Eu);
  EXPECT_EQ(parsed.selectedDevice, -1);
  EXPECT_EQ(parsed.traceProtocol, 2);
  EXPECT_EQ(parsed.traceWidthCode, 1);
}

TEST(OptionsString, EmptyTextGivesDefaults) {
  const DriverOptions parsed = Parse("");
  EXPECT_TRUE(parsed.SwPort());
  EXPECT_EQ(parsed.debugOptions & (kCacheCode | kCacheMemory | kResetAfterConnect),
            kCacheCode | kCacheMemory | kResetAfterConnect);
  EXPECT_EQ(parsed.maxClock, 0u);
  EXPECT_EQ(parsed.flashOptions, 7u);
  EXPECT_EQ(parsed.algoRamStart, 0x20000000u);
  EXPECT_EQ(parsed.algoRamSize, 0x2000u);
}

// Project RAM at 0x20000000 gives algoRamStart 0x20000000. Its size is used up to 0x2000: 0x1000
// stays 0x1000, while 0x4000 becomes 0x2000. RAM at 0x10000000 leaves the start at its 0x20000000
// default.
TEST(OptionsString, ProjectRamTakesOverTheAlgorithmRamDefaults) {
  struct Case {
    uint32_t ramSize;
    uint16_t expectedSize;
  };
  for (const Case& c : {Case{0x1000, 0x1000}, Case{0x4000, 0x2000}}) {
    AgProjectRecord project{};
    project.onChipRamStart = 0x20000000;
    project.onChipRamSize = c.ramSize;
    const DriverOptions parsed = ParseOptions("", "", &project);
    EXPECT_EQ(parsed.algoRamStart, 0x20000000u);
    EXPECT_EQ(parsed.algoRamSize, c.expectedSize) << std::hex << c.ramSize;
  }
  AgProjectRecord noRam{};
  noRam.onChipRamStart = 0x10000000;
  EXPECT_EQ(ParseOptions("", "", &noRam).algoRamStart, 0x20000000u);
}

// A second parse of the same text still yields one device, so nothing from the first parse carries
// over.
TEST(OptionsString, ChainDeviceIsReadOncePerParse) {
  const char* text = "-N00(\"ARM CoreSight JTAG-DP\") -D00(0BA00477) -L00(4)";
  for (int run = 0; run < 2; ++run) {
    const DriverOptions parsed = Parse(text);
    ASSERT_EQ(parsed.deviceCount, 1u);
    EXPECT_EQ(parsed.devices[0].name, "ARM CoreSight JTAG-DP");
    EXPECT_EQ(parsed.devices[0].idCode, 0x0BA00477u);
    EXPECT_EQ(parsed.devices[0].irLength, 4);
  }
}

// With -FP given, the file name comes from the text after the last backslash, giving X.FLM. The
// description is that name without its extension.
TEST(OptionsString, AlgorithmPathOverridesFileName) {
  const DriverOptions parsed = Parse("-FF0X -FS00 -FL010000 -FP0(C:\\F\\X.FLM)");
  const FlashAlgoEntry& entry = parsed.algorithms[0];
  EXPECT_EQ(entry.fileName, "X.FLM");
  EXPECT_EQ(entry.description, "X");
  EXPECT_EQ(entry.start, 0u);
  EXPECT_EQ(entry.size, 0x10000u);
  EXPECT_EQ(entry.path, "C:\\F\\X.FLM");
}

// Each value keeps only what its field holds. -FC12345 keeps 0x2345, and -FN0C reads hex C as 10.
// The serial number is cut to 11 characters. Device index 9 leaves the count at 0. A 0x prefix is
// accepted.
TEST(OptionsString, ValuesAreCutToTheirFields) {
  EXPECT_EQ(Parse("-FC12345").algoRamSize, 0x2345u);
  EXPECT_EQ(Parse("-FN0C").algoCount, 10u);
  EXPECT_EQ(Parse("-TDS123456").swoPrescaler, 0x3456u);
  EXPECT_EQ(Parse("-U123456789ABCDEF -O1").serialNumber, "123456789AB");
  EXPECT_EQ(Parse("-N09(\"X\")").deviceCount, 0u);
  EXPECT_EQ(Parse("-FD0x30000000").algoRamStart, 0x30000000u);
}

// Unknown options, stray words, missing or bad digits and unclosed brackets all leave every field
// at its default.
TEST(OptionsString, UnknownOptionsAndStrayTextChangeNothing) {
  for (const char* text : {"-Q5", "hello -Q5 world", "-O", "-Ox -S? -FDzz", "-FF0 -FSx5",
                           "-N00(\"unterminated", "-FP0(C:\\no-close", "-", "-T", "-F"}) {
    EXPECT_EQ(WriteOptions(Parse(text)), kDefaultText) << text;
  }
}

// A dash inside a value, such as "-FD1" in the path or "-C" in "B-C.FLM", starts no option. The
// later -FD20001000 still applies.
TEST(OptionsString, DashInsideAValueIsSkipped) {
  const DriverOptions parsed = Parse("-C-1 -S3 -FP0(C:\\a-FD1\\B-C.FLM) -FD20001000");
  EXPECT_EQ(parsed.selectedDevice, -1);
  EXPECT_EQ(parsed.maxClock, 3u);
  EXPECT_EQ(parsed.algorithms[0].fileName, "B-C.FLM");
  EXPECT_EQ(parsed.algoRamStart, 0x20001000u);
}

// The directory keeps its trailing separator, either a backslash or a slash. A bare file name
// gives an empty directory.
TEST(OptionsString, DriverDirectoryIsCutAfterTheLastSeparator) {
  EXPECT_EQ(ParseOptions("C:\\Keil\\ARM\\NVPROBE\\NVPROBE.dll", "", nullptr).driverDirectory,
            "C:\\Keil\\ARM\\NVPROBE\\");
  EXPECT_EQ(ParseOptions("/opt/nvkit/NVPROBE.so", "", nullptr).driverDirectory, "/opt/nvkit/");
  EXPECT_EQ(ParseOptions("NVPROBE.so", "", nullptr).driverDirectory, "");
}

// A record with every field away from its default and the longest texts.
DriverOptions FullRecord() {
  DriverOptions o;
  o.serialNumber = "SN000000001";
  o.debugOptions = 0x1FFF;
  o.maxClock = 5;
  o.selectedDevice = 7;
  o.deviceCount = kMaxChainDevices;
  for (std::size_t i = 0; i < kMaxChainDevices; ++i) {
    // Every device name is exactly kDeviceNameLength characters long, and the IR length is at its
    // 255 maximum.
    o.devices[i] = ChainDevice{0xF0000000u + static_cast<uint32_t>(i), 255,
                               std::string(kDeviceNameLength, static_cast<char>('a' + i)), false};
  }
  o.traceFlags = 0xFFFFFFFF;
  o.coreClock = 0x80000000;
  o.traceProtocol = 0xFF;
  o.traceWidthCode = 0xF;
  o.swoPrescaler = 0x1FFF;
  o.timestampPrescaler = 3;
  o.pcSamplePrescaler = 0x1F;
  o.itmEnable = 0x12345678;
  o.itmPrivilege = 0xF;
  o.flashOptions = 0x1F;
  o.algoRamStart = 0x20004000;
  o.algoRamSize = 0xFFFF;
  o.algoCount = kMaxAlgorithms;
  for (std::size_t i = 0; i < kMaxAlgorithms; ++i) {
    FlashAlgoEntry& e = o.algorithms[i];
    // "\\ALGORITHM" (10 characters), one digit and ".F" (2) add up to 13. Each path is therefore
    // exactly kAlgoPathLength characters.
    e.path = std::string(kAlgoPathLength - 13, 'p') + "\\ALGORITHM" + std::to_string(i) + ".F";
    e.fileName = "ALGORITHM" + std::to_string(i) + ".F";
    e.description = "ALGORITHM" + std::to_string(i);
    // Starts step by 0x08000000 up to 0x48000000 for index 9, within 32 bits.
    e.start = 0x08000000u * static_cast<uint32_t>(i);
    e.size = 0xFFFFFFFF;
  }
  return o;
}

// The longest record must write to less than AG_OPTIONS_SIZE and parse back to the same text.
TEST(OptionsString, FullRecordRoundTripsAndFitsTheIdeBuffer) {
  const std::string text = WriteOptions(FullRecord());
  EXPECT_LT(text.size(), static_cast<std::size_t>(AG_OPTIONS_SIZE));
  const DriverOptions parsed = Parse(text);
  EXPECT_EQ(WriteOptions(parsed), text);
  EXPECT_EQ(parsed.deviceCount, kMaxChainDevices);
  EXPECT_EQ(parsed.devices[7].irLength, 255);
  EXPECT_EQ(parsed.algorithms[9].description, "ALGORITHM9");
}

}  // namespace
}  // namespace nvkit::nvprobe
