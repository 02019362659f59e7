// "--device isp:MODEL" and the chip options that follow it.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include "parse_nvsim_options.h"
#include "sim/nvsim/nvsim_options.h"

namespace nvkit::sim::nvsim {
namespace {

TEST(IspChipOptions, EachOptionLandsOnTheChipBeforeIt) {
  // Chip options attach to the most recent isp device. The probe-cortexm device in between ends
  // the first chip's options, so everything after the third --device belongs to the second chip.
  const NvsimOptions options = Parse({"--device",        "isp:NVU101",
                                      "--isp-serial",    "A1",
                                      "--isp-variant",   "1",
                                      "--isp-password",  "12345678",
                                      "--isp-options",   "00.11.22.33.44.55.66.77",
                                      "--device",        "probe-cortexm",
                                      "--device",        "isp:NVM31x",
                                      "--isp-security",  "CS3",
                                      "--isp-version",   "20:01:00:03",
                                      "--isp-image-out", "/tmp/chip.bin"});
  ASSERT_EQ(options.ispChips.size(), 2u);
  const IspChipConfig& first = options.ispChips[0].config;
  EXPECT_EQ(first.model, "NVU101");
  // Chips get paths from their order among isp devices, starting at isp-0.
  EXPECT_EQ(first.path, "isp-0");
  EXPECT_EQ(first.serial, "A1");
  EXPECT_EQ(first.variant, 1);
  // The eight-digit password packs two decimal digits per byte: "12345678" gives 0x12 0x34 0x56
  // 0x78.
  EXPECT_EQ(first.password, (std::array<uint8_t, 4>{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(first.optionBytes,
            (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
  // --isp-image-out followed the second chip, so the first has none.
  EXPECT_TRUE(options.ispChips[0].imageOut.empty());
  const IspChipConfig& second = options.ispChips[1].config;
  EXPECT_EQ(second.model, "NVM31x");
  EXPECT_EQ(second.path, "isp-1");
  // No --isp-serial followed the second chip, so the test expects its default serial.
  EXPECT_EQ(second.serial, "ISP000002");
  EXPECT_EQ(second.securityLevel, 3);
  EXPECT_EQ(second.version, (std::array<uint8_t, 4>{0x20, 0x01, 0x00, 0x03}));
  // With no --isp-password, the NVM31x chip keeps a default password.
  EXPECT_EQ(second.password, (std::array<uint8_t, 4>{0x90, 0x31, 0x90, 0x31}));
  EXPECT_EQ(options.ispChips[1].imageOut, "/tmp/chip.bin");
  // devices counts all three --device values, the isp ones included.
  EXPECT_EQ(options.devices.size(), 3u);
}

TEST(IspChipOptions, MistakesAreRefused) {
  // Refused in turn: an unknown model, a model in the wrong case, a chip option before any isp
  // device or after a non-isp one, and security levels outside each model's range. Also refused: a
  // seven-digit or non-decimal password, option bytes of a length the model does not take, a
  // three-part version and a variant above 255.
  const std::vector<std::vector<std::string>> mistakes = {
      {"--device", "isp:NVU999"},
      {"--device", "isp:nvu101"},
      {"--isp-serial", "A1", "--device", "isp:NVU101"},
      {"--device", "isp:NVU101", "--device", "probe-cortexm", "--isp-serial", "A1"},
      {"--device", "isp:NVU101", "--isp-security", "CS1"},
      {"--device", "isp:NVM31x", "--isp-security", "CS4"},
      {"--device", "isp:NVU101", "--isp-password", "9031903"},
      {"--device", "isp:NVU101", "--isp-password", "9031903a"},
      {"--device", "isp:NVU101", "--isp-options", "FFFF"},
      {"--device", "isp:NVU117D", "--isp-options", "FFFFFFFFFFFFFFFF"},
      {"--device", "isp:NVU101", "--isp-version", "00.01.00"},
      {"--device", "isp:NVU101", "--isp-variant", "256"},
  };
  for (const auto& arguments : mistakes)
    EXPECT_THROW(Parse(arguments), CLI::ParseError) << arguments[1];
}

TEST(IspChipOptions, AtMostEightChips) {
  std::vector<std::string> arguments;
  // Eight isp devices parse; a ninth makes parsing throw.
  for (int i = 0; i < 8; ++i) arguments.insert(arguments.end(), {"--device", "isp:NVU101"});
  EXPECT_EQ(Parse(arguments).ispChips.size(), 8u);
  arguments.insert(arguments.end(), {"--device", "isp:NVU101"});
  EXPECT_THROW(Parse(arguments), CLI::ParseError);
}

}  // namespace
}  // namespace nvkit::sim::nvsim
