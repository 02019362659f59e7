/*
 * Checks that nvsim's command-line options, parsed through the same AddOptions setup the program
 * uses, land in the expected NvsimOptions fields. It covers the defaults when nothing is given,
 * each Cortex-M probe and target option, and the 8051 probe and chip options. Out-of-range or
 * malformed values must be refused with CLI::ParseError.
 */
#include "sim/nvsim/nvsim_options.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include "parse_nvsim_options.h"

namespace nvkit::sim::nvsim {
namespace {

TEST(NvsimOptions, DefaultsAreAProbeAsTheDriverExpectsIt) {
  const NvsimOptions options = Parse({});
  EXPECT_EQ(options.probe.productId, 0x7601);
  EXPECT_EQ(options.probe.firmwareMajor, 2);
  EXPECT_EQ(options.probe.idCode, 0x0BB11477u);
  EXPECT_EQ(options.target.flashSize, 128u * 1024);
  EXPECT_EQ(options.target.ramSize, 16u * 1024);
  // With no timing options both flash delays are zero, and USB timing stays off unless
  // --usb-timing is given.
  EXPECT_EQ(options.target.flashTiming.sectorErase.count(), 0);
  EXPECT_EQ(options.target.flashTiming.wordProgram.count(), 0);
  EXPECT_FALSE(options.usbTiming);
  EXPECT_TRUE(options.faults.empty());
  EXPECT_TRUE(options.devices.empty());
}

TEST(NvsimOptions, EveryOptionLandsInItsField) {
  // Numbers accept hex with a 0x prefix, and sizes accept a K suffix: "64K" becomes 64 * 1024 =
  // 65536.
  const NvsimOptions options = Parse({"--socket",
                                      "/tmp/x.sock",
                                      "--pid",
                                      "0x5701",
                                      "--vid",
                                      "0x1234",
                                      "--fw-major",
                                      "1",
                                      "--fw-minor",
                                      "7",
                                      "--hw-version",
                                      "200",
                                      "--idcode",
                                      "0x2BA01477",
                                      "--serial",
                                      "S1",
                                      "--run-limit-ms",
                                      "250",
                                      "--flash-size",
                                      "64K",
                                      "--sector-size",
                                      "2048",
                                      "--ram-size",
                                      "8K",
                                      "--flash-erase-us",
                                      "900",
                                      "--flash-program-us",
                                      "30",
                                      "--load",
                                      "/dev/null",
                                      "--load-format",
                                      "bin",
                                      "--bin-base",
                                      "0x800",
                                      "--usb-timing",
                                      "--fault",
                                      "input:2:drop",
                                      "--log",
                                      "-",
                                      "--device",
                                      "probe-cortexm"});
  EXPECT_EQ(options.socketPath, "/tmp/x.sock");
  EXPECT_EQ(options.probe.productId, 0x5701);
  EXPECT_EQ(options.probe.vendorId, 0x1234);
  EXPECT_EQ(options.probe.firmwareMajor, 1);
  EXPECT_EQ(options.probe.firmwareMinor, 7);
  EXPECT_EQ(options.probe.hardwareVersion, 200);
  EXPECT_EQ(options.probe.idCode, 0x2BA01477u);
  EXPECT_EQ(options.probe.serial, "S1");
  EXPECT_EQ(options.probe.runCommandLimit.count(), 250);
  EXPECT_EQ(options.target.flashSize, 64u * 1024);
  EXPECT_EQ(options.target.sectorSize, 2048u);
  EXPECT_EQ(options.target.ramSize, 8u * 1024);
  EXPECT_EQ(options.target.flashTiming.sectorErase.count(), 900);
  EXPECT_EQ(options.target.flashTiming.wordProgram.count(), 30);
  EXPECT_EQ(options.image.path, "/dev/null");
  EXPECT_EQ(options.image.format, image::Format::kBinary);
  EXPECT_EQ(options.image.binaryBase, 0x800u);
  EXPECT_TRUE(options.usbTiming);
  ASSERT_EQ(options.faults.size(), 1u);
  // The fault rule "input:2:drop" is parsed into one rule whose kind comes from its first field,
  // Input.
  EXPECT_EQ(options.faults[0].kind, ReportKind::Input);
  EXPECT_EQ(options.logPath, "-");
  // --device values are collected in the order given.
  EXPECT_EQ(options.devices, std::vector<std::string>{"probe-cortexm"});
}

// The 8051 chip's defaults: a standard part (customer code zero) whose chip ID 0x5120 the chip
// table's IDCODE section lists, 16 KiB of flash, four breakpoints.
TEST(NvsimOptions, Probe8051DefaultsAreAChipTheTablesKnow) {
  // Naming probe-8051 as a device gives the 8051 probe and chip their defaults; flashImageOut
  // stays empty until asked for.
  const NvsimOptions options = Parse({"--device", "probe-8051"});
  EXPECT_EQ(options.devices, std::vector<std::string>{"probe-8051"});
  EXPECT_EQ(options.probe51.probe.productId, 0x5700);
  EXPECT_EQ(options.probe51.probe.chipId, 0x5120u);
  EXPECT_EQ(options.probe51.probe.customerCode, (std::array<uint8_t, 16>{}));
  EXPECT_FALSE(options.probe51.probe.failReset);
  EXPECT_EQ(options.probe51.chip.flashSize, 0x4000u);
  EXPECT_EQ(options.probe51.chip.breakpointLimit, 4u);
  EXPECT_EQ(options.probe51.chip.flashTiming.chipErase.count(), 0);
  EXPECT_TRUE(options.flashImageOut.empty());
}

TEST(NvsimOptions, Probe8051OptionsLandInTheirFields) {
  // Options for both devices share one command line; --device may repeat and keeps its order.
  const NvsimOptions options =
      Parse({"--device", "probe-8051", "--device", "probe-cortexm", "--chip-id", "0x5C04",
             "--customer-code", "00112233445566778899aabbccddeeFF", "--bp-limit", "2",
             "--fail-reset", "--flash-image-out", "/tmp/flash.bin", "--flash-size", "8K",
             "--chip-erase-ms", "40", "--byte-program-us", "25"});
  EXPECT_EQ(options.devices, (std::vector<std::string>{"probe-8051", "probe-cortexm"}));
  EXPECT_EQ(options.probe51.probe.chipId, 0x5C04u);
  // The 32 hex digits become 16 bytes, two digits each, in upper or lower case: byte i is i *
  // 0x11, so byte 15 is 0xFF.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(options.probe51.probe.customerCode[i], i * 0x11);
  EXPECT_EQ(options.probe51.chip.breakpointLimit, 2u);
  EXPECT_TRUE(options.probe51.probe.failReset);
  EXPECT_EQ(options.flashImageOut, "/tmp/flash.bin");  // one option for either target
  EXPECT_EQ(options.probe51.chip.flashSize, 8u * 1024);
  EXPECT_EQ(options.target.flashSize, 8u * 1024);  // one --flash-size for both targets
  // --chip-erase-ms 40 is held as 40000, so chipErase counts microseconds; --byte-program-us keeps
  // its 25 as given.
  EXPECT_EQ(options.probe51.chip.flashTiming.chipErase.count(), 40000);
  EXPECT_EQ(options.probe51.chip.flashTiming.byteProgram.count(), 25);
}

TEST(NvsimOptions, OutOfRangeValuesAreRefused) {
  // Each case is refused: a product ID above 16 bits, a hardware version above 255, a negative
  // major, an IDCODE above 32 bits, an unknown load format and an unknown device. So are a
  // customer code of only 4 digits, one with a non-hex digit, and a breakpoint limit of 256.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--pid", "0x10000"},
        {"--hw-version", "256"},
        {"--fw-major", "-1"},
        {"--idcode", "0x100000000"},
        {"--load-format", "srec"},
        {"--device", "probe-8052"},
        {"--customer-code", "0011"},
        {"--customer-code", "0011223344556677889900112233445g"},
        {"--bp-limit", "256"}}) {
    // The first two tokens name the failing case.
    EXPECT_THROW(Parse(bad), CLI::ParseError) << bad[0] << " " << bad[1];
  }
}

}  // namespace
}  // namespace nvkit::sim::nvsim
