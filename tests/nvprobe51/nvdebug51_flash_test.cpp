// nvdebug flash with NVPROBE51 against nvsim: the SDCC-built program lands in the chip's flash
// byte for byte (nvsim writes the flash out when it ends) and runs to its result; a difference
// found by verify, a refused erase and programming over bytes not erased fail with the driver's
// line; the project keeps its options text per driver; choices the 8051 driver lacks are refused.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "image/image.h"
#include "nvdebug_run.h"
#include "nvkit/fixtures_paths.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

// Size of the flash image nvsim writes out; FlashHolding builds its expected images at this size
// so the two compare as whole vectors.
constexpr std::size_t kFlashSize = 0x4000;

// Builds the flash contents expected after programming an Intel HEX file. Every byte starts at
// 0xFF, as after an erase, and each segment of the file is copied in at its own address. A file
// that cannot be read records a failure and yields the all-0xFF image, so the caller's comparison
// fails rather than passing.
std::vector<uint8_t> FlashHolding(const char* hexPath) {
  std::vector<uint8_t> flash(kFlashSize, 0xFF);
  const image::ReadResult read = image::ReadImageFile(hexPath, image::Format::kIntelHex);
  EXPECT_TRUE(read) << read.error;
  if (!read) return flash;
  for (const image::Segment& segment : read.image->segments) {
    std::copy(segment.bytes.begin(), segment.bytes.end(), flash.begin() + segment.address);
  }
  return flash;
}

class NvdebugFlash51 : public ::testing::Test {
 protected:
  // Starts nvsim with the counter program loaded and the flash image path set; extra arguments
  // such as --fail-erase go after these defaults.
  void StartSimulator(std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {
        "--device",          "probe-8051", "--load", NVKIT_FIXTURE_MCS51_COUNTER,
        "--flash-image-out", ImagePath()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    simulator_ = std::make_unique<SimulatorProcess>(arguments);
    ASSERT_TRUE(simulator_->Running());
  }
  // Resetting the pointer ends nvsim, which is when it writes the flash out, so the image file is
  // read only after the reset.
  std::vector<uint8_t> StopAndReadFlash() {
    simulator_.reset();
    const std::string bytes = ReadFile(ImagePath());
    return {bytes.begin(), bytes.end()};
  }
  // --driver by its name, as a project that names the 8051 driver would.
  RunResult Run(std::vector<std::string> arguments) {
    // The project and the driver name go first, so a test's own options and command follow them on
    // the command line.
    arguments.insert(arguments.begin(), {"--project", ProjectPath(), "--driver", "NVPROBE51"});
    return RunNvdebug(folder_, std::move(arguments));
  }
  // Each call overwrites the single script file in the folder.
  std::string WriteScript(const std::string& script) {
    const std::string path = folder_.Path() + "/script.txt";
    std::ofstream(path) << script;
    return path;
  }
  std::string ImagePath() const { return folder_.Path() + "/flash.bin"; }
  std::string ProjectPath() const { return folder_.Path() + "/project.ini"; }

  TempFolder folder_;
  std::unique_ptr<SimulatorProcess> simulator_;
};

TEST_F(NvdebugFlash51, TheProgramIsFlashedVerifiedAndRunsToItsResult) {
  StartSimulator();
  const RunResult flashed = Run({"flash", NVKIT_FIXTURE_MCS51_FLASH_SUM});
  ASSERT_EQ(flashed.status, 0) << flashed.out << flashed.err;
  // Each of these texts must appear somewhere in the flash output; their order is not checked.
  for (const char* line : {"Flash Erase Done.\n", " bytes programmed.\n", " bytes verified.\n",
                           "Loading...", "Verifying...", "\nFlashed "}) {
    EXPECT_NE(flashed.out.find(line), std::string::npos) << line << " in\n" << flashed.out;
  }

  // A second run against the same nvsim goes to the map's Finished symbol and reads two bytes of
  // checksum, expected at D:0x08 as 00 7c.
  const RunResult ran =
      Run({"session", "--script", WriteScript("go Finished\nread checksum 2\n"), "--symbols",
           NVKIT_FIXTURE_MCS51_FLASH_SUM_MAP, "--run-timeout", "30"});
  ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
  EXPECT_NE(ran.out.find("D:0x08: 00 7c"), std::string::npos) << ran.out;

  // The whole image must match the file laid over erased flash.
  EXPECT_EQ(StopAndReadFlash(), FlashHolding(NVKIT_FIXTURE_MCS51_FLASH_SUM));
}

TEST_F(NvdebugFlash51, VerifyOnlyFindsWhereFlashDiffers) {
  StartSimulator();
  // The chip holds the counter program; verify the other program against it without writing.
  const std::vector<uint8_t> chip = FlashHolding(NVKIT_FIXTURE_MCS51_COUNTER);
  const std::vector<uint8_t> wanted = FlashHolding(NVKIT_FIXTURE_MCS51_FLASH_SUM);
  const image::ReadResult read =
      image::ReadImageFile(NVKIT_FIXTURE_MCS51_FLASH_SUM, image::Format::kIntelHex);
  ASSERT_TRUE(read);
  // 0xFFFFFFFF means no difference found yet. The scan stops at the first byte where the counter
  // image and the wanted image differ, taken in the file's segment order, and verify is expected
  // to report that address.
  uint32_t differs = 0xFFFFFFFF;
  for (const image::Segment& segment : read.image->segments) {  // ranges in the file's order
    for (uint32_t n = 0; n < segment.bytes.size() && differs == 0xFFFFFFFF; ++n) {
      if (chip[segment.address + n] != wanted[segment.address + n]) differs = segment.address + n;
    }
    if (differs != 0xFFFFFFFF) break;
  }
  ASSERT_NE(differs, 0xFFFFFFFFu);

  const RunResult run = Run({"--options", "-O1024", "flash", NVKIT_FIXTURE_MCS51_FLASH_SUM});
  EXPECT_EQ(run.status, 1) << run.out;
  // The address is printed as four upper-case hex digits, so a first difference at 0x1A becomes
  // 001A.
  EXPECT_NE(
      run.err.find(fmt::format("flash failed: *** Error: Flash Verify Failed at {:04X}", differs)),
      std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("Flashed "), std::string::npos) << run.out;
  // Verify alone wrote nothing, so the chip still holds the counter program.
  EXPECT_EQ(StopAndReadFlash(), chip);
}

TEST_F(NvdebugFlash51, ARefusedEraseFailsAndTheNextSessionWorks) {
  // --fail-erase makes nvsim refuse the erase.
  StartSimulator({"--fail-erase"});
  const RunResult run = Run({"flash", NVKIT_FIXTURE_MCS51_FLASH_SUM});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("*** Error: Flash Erase failed."), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Flashed "), std::string::npos) << run.out;
  // A plain info run afterwards must succeed, which shows the failed erase left the link usable.
  const RunResult info = Run({"info"});
  EXPECT_EQ(info.status, 0) << info.err;
  // With the erase refused, nothing was programmed.
  EXPECT_EQ(StopAndReadFlash(), FlashHolding(NVKIT_FIXTURE_MCS51_COUNTER));
}

TEST_F(NvdebugFlash51, TheProjectKeepsItsOptionsTextPerDriver) {
  StartSimulator();
  // The driver's own section carries the options; the [NVPROBE] section must come through
  // untouched.
  std::ofstream(ProjectPath())
      << "[NVPROBE]\noptions=-FO7\n[NVPROBE51]\noptions=-S2 -B9600 -O1536\n";
  // No erase bit: programming over the counter program fails at its first chunk.
  const RunResult kept = Run({"flash", NVKIT_FIXTURE_MCS51_FLASH_SUM});
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find("Flash Write Failed at 0000"), std::string::npos) << kept.err;
  // No erase ran, which is why the write at 0000 meets bytes that were not erased.
  EXPECT_EQ(kept.out.find("Flash Erase Done."), std::string::npos) << kept.out;
  // The choice holds for this run only.
  const RunResult erased = Run({"flash", NVKIT_FIXTURE_MCS51_FLASH_SUM, "--erase", "chip"});
  EXPECT_EQ(erased.status, 0) << erased.out << erased.err;
  // Both sections' options are still in the file as written, so the one-run choice was not saved
  // into the project.
  const std::string project = ReadFile(ProjectPath());
  EXPECT_NE(project.find("[NVPROBE51]\noptions=-S2 -B9600 -O1536\n"), std::string::npos) << project;
  EXPECT_NE(project.find("[NVPROBE]\noptions=-FO7\n"), std::string::npos) << project;
  EXPECT_EQ(StopAndReadFlash(), FlashHolding(NVKIT_FIXTURE_MCS51_FLASH_SUM));
}

TEST_F(NvdebugFlash51, ChoicesThe8051DriverLacksAreRefusedBeforeConnecting) {
  StartSimulator();
  // Each choice is tried alone and must fail with the same whole-chip erase message.
  for (const std::vector<std::string>& choice :
       {std::vector<std::string>{"--erase", "sectors"}, std::vector<std::string>{"--run"},
        std::vector<std::string>{"--skip-unchanged"}}) {
    std::vector<std::string> arguments{"flash", NVKIT_FIXTURE_MCS51_FLASH_SUM};
    arguments.insert(arguments.end(), choice.begin(), choice.end());
    const RunResult run = Run(arguments);
    EXPECT_EQ(run.status, 1) << choice[0];
    EXPECT_NE(run.err.find("the 8051 driver erases the whole chip or nothing"), std::string::npos)
        << run.err;
  }
  // Every run was refused before connecting, so none of them touched the flash.
  EXPECT_EQ(StopAndReadFlash(), FlashHolding(NVKIT_FIXTURE_MCS51_COUNTER));
}

}  // namespace
}  // namespace nvkit::e2e
