// usbwriter-cli program against the nvsim program with one bus fault on one ISP phase of an
// NVM33x chip, the quickest type to program (0x100 blocks, 11 ms erase steps). For each cell:
// the tool fails the chip with the phase's own text and a non-zero exit, never success; it ends
// within its bound; and programming again succeeds with the chip holding the image.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#include "nvsim/nvsim_fixture.h"
#include "platform/file_text.h"
#include "platform/hid/virtual_bus_client.h"
#include "sim/isp/isp_chip_config.h"
#include "usbwriter/cli_child.h"
#include "usbwriter/test_images.h"

namespace nvkit::test {
namespace {

using namespace std::chrono_literals;

constexpr int kExitOk = 0;
constexpr int kExitCommandFailed = 2;
constexpr std::size_t kImageBytes = 0x4000;
constexpr const char* kHandshake = " Chip Erase Protocol Handshake Error!!";

// Report numbers from a healthy run's recording (nvsim --log, one line per report the chip
// takes): feature writes 1 boot mode, 2 version, 3 option-area erase, 4 chip erase,
// 5 EnableProgram, 6-261 the blocks, 262 option word, 263 option word read back, 264 user mode;
// feature reads 1 version, 2 option-area erase, 3 blank sum, 4 EnableProgram, 5 verify sum,
// 6 option word, 7 option word read back. AHealthyRunTakesEachPhaseAtItsReport checks the
// writes against a fresh recording; each cell's failure text shows which read it hit.
struct Phase {
  const char* name;
  const char* kind;
  uint32_t nth;
  // A run failing here leaves the chip in the middle of a programming transfer: it takes the
  // next reports as data until its host has been quiet for the chip's block limit.
  bool leavesTransferOpen = false;
};
constexpr Phase kBootMode{"BootMode", "set-feature", 1};
constexpr Phase kErase{"Erase", "set-feature", 4};
constexpr Phase kProgram{"Program", "set-feature", 6 + 0x80, true};  // block 0x80 of 0x100
constexpr Phase kVerify{"Verify", "get-feature", 5};
constexpr Phase kOptionWord{"OptionWord", "set-feature", 262};

struct Cell {
  Phase phase;
  std::string fault;    // ACTION[:MS] of the rule
  const char* name;     // the fault's name in the test's name
  const char* says;     // the chip's failure text; empty: harmless by design, the run succeeds
  bool reseat = false;  // the chip no longer answers: the next run is on a restarted simulator
};

// A delay past the transfer time-out by half of it, and one at a quarter of it: harmless by
// design, shown on one write (erase) and one read (verify).
const std::string kPastTimeOut =
    "delay:" + std::to_string(platform::hid::kVirtualTransferTimeoutMs * 3 / 2);
const std::string kInsideTimeOut =
    "delay:" + std::to_string(platform::hid::kVirtualTransferTimeoutMs / 4);

const Cell kCells[] = {
    {kBootMode, "drop", "Drop", "Protocol Handshake Error!!"},
    {kBootMode, kPastTimeOut, "DelayPastTimeOut", "Return Boot Mode Failed!!"},
    {kBootMode, "corrupt", "Corrupt", "Protocol Handshake Error!!"},
    {kBootMode, "refuse", "Refuse", "Return Boot Mode Failed!!"},
    {kBootMode, "stop", "StopAnswering", "Return Boot Mode Failed!!", true},
    {kBootMode, "disconnect", "Disconnect", "Return Boot Mode Failed!!"},
    {kErase, "drop", "Drop", "Blank Check Failed!!"},
    {kErase, kPastTimeOut, "DelayPastTimeOut", kHandshake},
    {kErase, "corrupt", "Corrupt", "Blank Check Failed!!"},
    {kErase, "refuse", "Refuse", kHandshake},
    {kErase, "stop", "StopAnswering", kHandshake, true},
    {kErase, "disconnect", "Disconnect", kHandshake},
    {kErase, kInsideTimeOut, "DelayInsideTimeOut", ""},
    {kProgram, "drop", "Drop", "Data Verify Failed!!"},
    {kProgram, kPastTimeOut, "DelayPastTimeOut", "Program Failed!!"},
    {kProgram, "corrupt", "Corrupt", "Data Verify Failed!!"},
    {kProgram, "refuse", "Refuse", "Program Failed!!"},
    {kProgram, "stop", "StopAnswering", "Program Failed!!", true},
    {kProgram, "disconnect", "Disconnect", "Program Failed!!"},
    {kVerify, "drop", "Drop", "Data Verify Failed!!"},
    {kVerify, kPastTimeOut, "DelayPastTimeOut", "Data Verify Failed!!"},
    {kVerify, "corrupt", "Corrupt", "Data Verify Failed!!"},
    {kVerify, "refuse", "Refuse", "Data Verify Failed!!"},
    {kVerify, "stop", "StopAnswering", "Data Verify Failed!!", true},
    {kVerify, "disconnect", "Disconnect", "Data Verify Failed!!"},
    {kVerify, kInsideTimeOut, "DelayInsideTimeOut", ""},
    {kOptionWord, "drop", "Drop", "Program Codeoption Failed!!"},
    {kOptionWord, "corrupt", "Corrupt", "Program Codeoption Failed!!"},
};

std::string CellName(const ::testing::TestParamInfo<Cell>& cell) {
  return std::string(cell.param.phase.name) + "_" + cell.param.name;
}

class UsbwriterCliFaults : public sim::testing::NvsimFixture {
 protected:
  void SetUp() override {
    NvsimFixture::SetUp();
    image_ = ImageFor("NVM33x", 0);
    file_ = WriteBin((dir_ / "image.bin").string(), image_, kImageBytes);
    chipOut_ = (dir_ / "chip.bin").string();
  }
  bool LaunchChip(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--device", "isp:NVM33x", "--isp-image-out", chipOut_};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return Launch(arguments);
  }
  // One program run; its exit code, the output in `output`. A run past the bound is killed.
  int Program(std::string& output) {
    CliChild child(socket_, SplitWords("program --chip NVM33x --file " + file_));
    const int code = child.Finish(CliChild::kLimit);
    output = child.Output();
    EXPECT_FALSE(child.TimedOut()) << "still running after " << CliChild::kLimit.count() << " s:\n"
                                   << output;
    return code;
  }
  bool StopSimulator() {
    EXPECT_TRUE(process_.Signal(SIGTERM));
    const auto code = process_.WaitExit(10s);
    EXPECT_EQ(code, 0) << process_.ErrorOutput();
    return code == 0;
  }
  // The chip's memory as nvsim wrote it on ending.
  std::vector<uint8_t> ChipMemory() {
    const auto bytes = platform::ReadWholeFile(chipOut_);
    return bytes ? std::vector<uint8_t>(bytes->begin(), bytes->end()) : std::vector<uint8_t>{};
  }
  void ExpectProgrammed(const std::string& output) {
    EXPECT_NE(output.find("No. 001 ISP000001: OK, programmed and verified"), std::string::npos)
        << output;
    ASSERT_TRUE(StopSimulator());
    const std::vector<uint8_t> memory = ChipMemory();
    ASSERT_GE(memory.size(), kImageBytes);
    EXPECT_TRUE(std::equal(image_.begin(), image_.begin() + kImageBytes, memory.begin()))
        << "the chip does not hold the image";
  }

  std::vector<uint8_t> image_;
  std::string file_;
  std::string chipOut_;
};

// The table's report numbers against a recording of a healthy run: the chip logs one line per
// feature write it takes, so its N-th line is the N-th write.
TEST_F(UsbwriterCliFaults, AHealthyRunTakesEachPhaseAtItsReport) {
  const std::string log = (dir_ / "chip.log").string();
  ASSERT_TRUE(LaunchChip({"--log", log}));
  std::string output;
  ASSERT_EQ(Program(output), kExitOk) << output;
  ASSERT_TRUE(StopSimulator());
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  struct Logged {
    Phase phase;
    const char* line;
  };
  const Logged writes[] = {{kBootMode, "boot-mode request"},
                           {kErase, "EnableErase"},
                           {kProgram, "data block at byte 0x2000"},
                           {kOptionWord, "options"}};
  for (const Logged& write : writes) {
    ASSERT_LE(write.phase.nth, lines.size()) << write.phase.name;
    EXPECT_NE(lines[write.phase.nth - 1].find(write.line), std::string::npos)
        << write.phase.name << ": " << lines[write.phase.nth - 1];
  }
  EXPECT_EQ(lines.size(), 264u);
}

class UsbwriterCliFaultCell : public UsbwriterCliFaults,
                              public ::testing::WithParamInterface<Cell> {};

TEST_P(UsbwriterCliFaultCell, FailsThenTheNextRunPrograms) {
  const Cell& cell = GetParam();
  const std::string rule =
      std::string(cell.phase.kind) + ":" + std::to_string(cell.phase.nth) + ":" + cell.fault;
  ASSERT_TRUE(LaunchChip({"--fault", rule}));
  std::string output;
  const int code = Program(output);
  if (*cell.says == '\0') {
    EXPECT_EQ(code, kExitOk) << output;
    ExpectProgrammed(output);
    return;
  }
  EXPECT_EQ(code, kExitCommandFailed) << output;
  EXPECT_NE(output.find(std::string("No. 001 ISP000001: FAILED, ") + cell.says + "\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("0 of 1 device(s) programmed and verified."), std::string::npos);
  EXPECT_EQ(output.find(": OK"), std::string::npos) << output;

  if (cell.reseat) {
    ASSERT_TRUE(StopSimulator());
    ASSERT_TRUE(LaunchChip({}));
  } else if (cell.phase.leavesTransferOpen) {
    // A user's next run comes later than that; the tool's own waits are off here. A block held
    // past the transfer time-out reaches the chip up to one time-out after the run gave up.
    std::this_thread::sleep_for(
        sim::IspChipConfig{}.dataBlockLimit +
        std::chrono::milliseconds(platform::hid::kVirtualTransferTimeoutMs));
  }
  EXPECT_EQ(Program(output), kExitOk) << output;
  ExpectProgrammed(output);
}

INSTANTIATE_TEST_SUITE_P(EveryPhaseAndFault, UsbwriterCliFaultCell, ::testing::ValuesIn(kCells),
                         CellName);

}  // namespace
}  // namespace nvkit::test
