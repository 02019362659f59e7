// nvdebug flash against nvsim: the firmware fixtures land in the simulator's flash byte for byte
// (nvsim writes its flash array out when it ends), failures exit non-zero with the driver's
// text, and the next run after a failure succeeds.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>

#include "nvdebug_run.h"
#include "nvkit/fixtures_paths.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

constexpr std::size_t kFlashSize = 128 * 1024;

class NvdebugFlash : public ::testing::Test {
 protected:
  void StartSimulator(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.end(), {"--flash-image-out", ImagePath()});
    simulator_ = std::make_unique<SimulatorProcess>(arguments);
    ASSERT_TRUE(simulator_->Running());
  }
  // Ends the simulator and returns the flash array it wrote.
  std::string StopAndReadFlash() {
    simulator_.reset();
    return ReadFile(ImagePath());
  }
  RunResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--project", folder_.Path() + "/project.ini"});
    return RunNvdebug(folder_, std::move(arguments));
  }
  std::string ImagePath() const { return folder_.Path() + "/flash.bin"; }

  TempFolder folder_;
  std::unique_ptr<SimulatorProcess> simulator_;
};

// blinky.bin is the objcopy of the same link: flash holds it from 0, then the erased value.
std::string ExpectedFlash() {
  std::string flash = ReadFile(NVKIT_FIXTURE_FIRMWARE_BIN);
  flash.resize(kFlashSize, '\xFF');
  return flash;
}

class NvdebugFlashFormats : public NvdebugFlash,
                            public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(NvdebugFlashFormats, ImageIsInFlashByteForByte) {
  StartSimulator();
  std::vector<std::string> arguments{"flash"};
  arguments.insert(arguments.end(), GetParam().begin(), GetParam().end());
  const RunResult flashed = Run(arguments);
  ASSERT_EQ(flashed.status, 0) << flashed.out << flashed.err;
  EXPECT_NE(flashed.out.find("Verify OK."), std::string::npos) << flashed.out;
  EXPECT_NE(flashed.out.find("Flashed "), std::string::npos) << flashed.out;
  EXPECT_EQ(StopAndReadFlash(), ExpectedFlash());
}

INSTANTIATE_TEST_SUITE_P(
    Images, NvdebugFlashFormats,
    ::testing::Values(std::vector<std::string>{NVKIT_FIXTURE_FIRMWARE_HEX},
                      std::vector<std::string>{NVKIT_FIXTURE_FIRMWARE_ELF},
                      std::vector<std::string>{NVKIT_FIXTURE_FIRMWARE_BIN, "0"},
                      std::vector<std::string>{NVKIT_FIXTURE_FIRMWARE_HEX, "--erase", "chip",
                                               "--skip-unchanged"}));

TEST_F(NvdebugFlash, ReadShowsFlashAndRunStartsTheFirmware) {
  StartSimulator();
  const RunResult flashed = Run({"flash", NVKIT_FIXTURE_FIRMWARE_HEX, "--run"});
  ASSERT_EQ(flashed.status, 0) << flashed.err;
  EXPECT_NE(flashed.out.find("Application running ..."), std::string::npos) << flashed.out;
  const RunResult read = Run({"read", "0", "8"});
  ASSERT_EQ(read.status, 0) << read.err;
  const std::string bin = ReadFile(NVKIT_FIXTURE_FIRMWARE_BIN);
  EXPECT_NE(read.out.find(fmt::format("{:02x} {:02x}", static_cast<uint8_t>(bin[0]),
                                      static_cast<uint8_t>(bin[1]))),
            std::string::npos)
      << read.out;
}

TEST_F(NvdebugFlash, UnchangedImageIsSkippedTheSecondTime) {
  StartSimulator();
  ASSERT_EQ(Run({"flash", NVKIT_FIXTURE_FIRMWARE_HEX}).status, 0);
  const RunResult again = Run({"flash", NVKIT_FIXTURE_FIRMWARE_HEX, "--skip-unchanged"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("sectors unchanged and skipped"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find(", 0 of"), std::string::npos) << again.out;
  EXPECT_EQ(StopAndReadFlash(), ExpectedFlash());
}

TEST_F(NvdebugFlash, DroppedReportFailsWithTheDriversTextAndTheNextRunWorks) {
  // Some reports into the download: the link breaks in the middle of erasing or programming.
  StartSimulator({"--fault", "output:40:drop"});
  const RunResult failed = Run({"flash", NVKIT_FIXTURE_FIRMWARE_HEX});
  EXPECT_NE(failed.status, 0) << failed.out;
  EXPECT_NE(failed.err.find("nvdebug: flash failed:"), std::string::npos) << failed.err;
  const RunResult retried = Run({"flash", NVKIT_FIXTURE_FIRMWARE_HEX});
  EXPECT_EQ(retried.status, 0) << retried.out << retried.err;
  EXPECT_EQ(StopAndReadFlash(), ExpectedFlash());
}

TEST_F(NvdebugFlash, BinaryWithoutAddressIsRefusedBeforeConnecting) {
  StartSimulator();
  const RunResult refused = Run({"flash", NVKIT_FIXTURE_FIRMWARE_BIN});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("a binary image needs ADDR"), std::string::npos) << refused.err;
}

TEST_F(NvdebugFlash, MissingAlgorithmFailsAndLeavesFlashErased) {
  StartSimulator();
  const RunResult failed =
      Run({"--options", "-FN1 -FF0nosuch -FS00 -FL020000", "flash", NVKIT_FIXTURE_FIRMWARE_HEX});
  EXPECT_NE(failed.status, 0);
  EXPECT_NE(failed.err.find("Cannot Load Flash Device Description !"), std::string::npos)
      << failed.err;
  EXPECT_EQ(StopAndReadFlash(), std::string(kFlashSize, '\xFF'));
}

}  // namespace
}  // namespace nvkit::e2e
