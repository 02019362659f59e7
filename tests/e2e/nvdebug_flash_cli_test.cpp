// nvdebug flash against nvsim: the firmware fixtures land in the simulator's flash byte for byte
// (nvsim writes its flash array out when it ends), failures exit non-zero with the driver's
// text, and the next run after a failure succeeds.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "environment_override.h"
#include "nvdebug_run.h"
#include "nvkit/fixtures_paths.h"
#include "platform/reply_timeout.h"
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
  // A file of `bytes` in the test's folder; its path.
  std::string WriteBytes(const std::string& name, const std::string& bytes) {
    const std::string path = folder_.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Flash full of data before the download, so that every sector needs its erase.
  std::string PreloadFlash() {
    std::string bytes(kFlashSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 5);
    return WriteBytes("preload.bin", bytes);
  }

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

// The adapter refuses the go after the reset: the image is in flash, the firmware is not running,
// and the user is told which of the two went wrong.
TEST_F(NvdebugFlash, RefusedRunAfterAVerifiedDownloadFailsNamingTheRun) {
  StartSimulator({"--fault", "output:1:refuse@0x800A"});
  const RunResult flashed = Run({"flash", NVKIT_FIXTURE_FIRMWARE_HEX, "--run"});
  EXPECT_NE(flashed.status, 0) << flashed.out << flashed.err;
  EXPECT_NE(flashed.err.find("nvdebug: programmed and verified; reset and run failed: go "
                             "(0x800A): output report not accepted"),
            std::string::npos)
      << flashed.err;
  EXPECT_EQ(flashed.out.find("Application running ..."), std::string::npos) << flashed.out;
  EXPECT_EQ(StopAndReadFlash(), ExpectedFlash());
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

// The progress lines of one phase ("Erase:            42% in 2.01 s ...").
std::vector<std::string> PhaseLines(const std::string& out, const std::string& label) {
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) {
    if (line.starts_with(label)) lines.push_back(line);
  }
  return lines;
}

// A chip erase of 1.28 s (128 sectors of 10 ms) outlasts a reply time-out of 500 ms: the wait
// follows the algorithm's erase time-out per sector instead.
TEST_F(NvdebugFlash, ChipEraseLongerThanTheReplyTimeoutSucceeds) {
  const WithVariable replyTimeOut(platform::kReplyTimeoutVariable, "500");
  StartSimulator({"--load", PreloadFlash(), "--flash-erase-us", "10000"});
  const RunResult flashed = Run({"flash", NVKIT_FIXTURE_FIRMWARE_BIN, "0", "--erase", "chip"});
  ASSERT_EQ(flashed.status, 0) << flashed.out << flashed.err;
  EXPECT_NE(flashed.out.find("Full Chip Erase Done."), std::string::npos) << flashed.out;
  EXPECT_EQ(StopAndReadFlash(), ExpectedFlash());
}

// A sector erase of 1.6 s overruns the wait (the algorithm's 500 ms, raised to a reply time-out
// of 1000 ms): the download stops there, and no bar of it claims 100 %.
TEST_F(NvdebugFlash, SectorEraseOverrunFailsWithTheTimeoutAndRunsNothingAfter) {
  const WithVariable replyTimeOut(platform::kReplyTimeoutVariable, "1000");
  StartSimulator({"--load", PreloadFlash(), "--flash-erase-us", "1600000"});
  const RunResult failed = Run({"flash", NVKIT_FIXTURE_FIRMWARE_BIN, "0", "--erase", "sectors"});
  EXPECT_NE(failed.status, 0);
  const std::string sentence =
      "Erase of sector 0x00000000 did not finish within 1000 ms (the algorithm's time-out of "
      "500 ms, raised to the adapter's reply time-out)";
  EXPECT_NE(failed.out.find("Erase Failed!\n" + sentence), std::string::npos) << failed.out;
  EXPECT_NE(failed.err.find("nvdebug: flash failed: Erase Failed! " + sentence), std::string::npos)
      << failed.err;
  for (const std::string& line : PhaseLines(failed.out, "Erase:")) {
    EXPECT_EQ(line.find("100%"), std::string::npos) << line;
  }
  EXPECT_TRUE(PhaseLines(failed.out, "Program:").empty()) << failed.out;
  EXPECT_EQ(failed.out.find("Flashed"), std::string::npos) << failed.out;
}

TEST_F(NvdebugFlash, WornSectorNamesTheSectorAndTheRoutinesResult) {
  StartSimulator({"--load", PreloadFlash(), "--flash-worn-sector", "0"});
  const RunResult failed = Run({"flash", NVKIT_FIXTURE_FIRMWARE_HEX});
  EXPECT_NE(failed.status, 0);
  EXPECT_NE(failed.out.find("Erase Failed!\nsector 0x00000000: EraseSector returned 1"),
            std::string::npos)
      << failed.out;
}

// 16 bytes of which the last 8 lie beyond the 128 KiB the algorithm covers.
TEST_F(NvdebugFlash, ImagePartlyBeyondFlashFailsAndCountsWhatWasWritten) {
  StartSimulator();
  const std::string image = "ABCDEFGHIJKLMNOP";
  const RunResult partial = Run({"flash", WriteBytes("tail.bin", image), "0x1FFF8"});
  EXPECT_NE(partial.status, 0);
  EXPECT_NE(partial.out.find("Partial Programming Done (areas with no algorithms skipped!)"),
            std::string::npos)
      << partial.out;
  EXPECT_NE(partial.out.find("Flashed 8 of 16 bytes"), std::string::npos) << partial.out;
  EXPECT_NE(partial.err.find("no flash algorithm covers 0x00020000-0x00020007 (8 bytes)"),
            std::string::npos)
      << partial.err;
  EXPECT_EQ(StopAndReadFlash().substr(kFlashSize - 8), image.substr(0, 8));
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
