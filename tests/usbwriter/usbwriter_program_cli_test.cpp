// usbwriter-cli program against the nvsim program: devices chosen by index, one result line per
// device, the exit status, devices programmed at the same time, and the rolling code surviving
// a CLI killed between programming a chip and saving the advanced value.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "nvsim/nvsim_fixture.h"
#include "platform/file_text.h"
#include "platform/ini_profile.h"
#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/cli_child.h"
#include "usbwriter/run/run_parameters.h"
#include "usbwriter/test_images.h"

namespace nvkit::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace chips = usbwriter::chips;

// The run's waits in full for a child whose run must still be going at a given moment (the
// tests' simulated chips otherwise let it skip them).
std::string FullWaits() {
  // Passed to CliChild as an extra NAME=value environment entry.
  return std::string(usbwriter::run::kIspWaitPercentVariable) + "=100";
}

class UsbwriterProgram : public sim::testing::NvsimFixture {
 protected:
  // Writes a rolling-code settings file with step 1; the count is hex text, so a count of 0010
  // gives 0010 and then 0011 to successive chips and leaves the next unused value in the file.
  std::string Settings(const std::string& address, const std::string& count) {
    const std::string path = (dir_ / "image.INI").string();
    std::ofstream(path) << "[Rolling Code]\nAddress=" << address
                        << "\nWord_Length=2\nCount=" << count << "\nStep=1\n";
    return path;
  }
  // Reads Count back after a run; the result is empty if the key is missing.
  std::string Count(const std::string& settings) {
    return platform::IniReadString(settings, "Rolling Code", "Count", "");
  }
  // Runs one CLI command against this fixture's simulator; returns the exit code and puts the
  // output in output.
  int Run(const std::string& arguments, std::string& output) {
    CliChild child(socket_, SplitWords(arguments));
    const int code = child.Finish();
    output = child.Output();
    return code;
  }
  // nvsim writes the image file only when it ends, so it is stopped first; an unreadable file
  // gives an empty vector, which the callers' size checks then reject.
  std::vector<uint8_t> StopAndReadImage(const std::string& path) {
    EXPECT_TRUE(process_.Signal(SIGTERM));
    EXPECT_EQ(process_.WaitExit(10s), 0) << process_.ErrorOutput();
    const auto bytes = platform::ReadWholeFile(path);
    return bytes ? std::vector<uint8_t>(bytes->begin(), bytes->end()) : std::vector<uint8_t>{};
  }
};

TEST_F(UsbwriterProgram, ChosenDevicesGetResultLinesAndTheirOwnRollingValue) {
  const std::string imageOut = (dir_ / "chip2.bin").string();
  // --isp-image-out follows the third chip, so imageOut holds that chip, which takes the second
  // rolling value, 0x11.
  ASSERT_TRUE(Launch({"--device", "isp:NVM33x", "--device", "isp:NVM33x", "--device", "isp:NVM33x",
                      "--isp-image-out", imageOut}));
  const std::vector<uint8_t> image = ImageFor("NVM33x", 0);
  const std::string hex = WriteHex((dir_ / "image.hex").string(), image, 0x4000);
  const std::string settings = Settings("0x100", "0000000000000010");
  std::string output;

  // --devices 0,2 picks the first and third chips by index. They report as No. 001 and No. 003,
  // and the skipped No. 002 gets no line at all.
  const int code = Run(
      "program --chip NVM33x --file " + hex + " --devices 0,2 --cs 2 --rolling-code " + settings,
      output);

  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("HEX File Check Sum : "), std::string::npos) << output;
  EXPECT_NE(output.find("Code Security : CS2."), std::string::npos);
  EXPECT_NE(output.find("No. 001 ISP000001: OK, programmed and verified, rolling value "
                        "0000000000000010\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("No. 003 ISP000003: OK, programmed and verified, rolling value "
                        "0000000000000011\n"),
            std::string::npos);
  EXPECT_EQ(output.find("No. 002 ISP000002"), std::string::npos);
  EXPECT_NE(output.find("2 of 2 device(s) programmed and verified."), std::string::npos);
  // Two values were used, 0x10 and 0x11, so the file's count moves on to 0x12.
  EXPECT_EQ(Count(settings), "0000000000000012");
  std::vector<uint8_t> expected(image.begin(), image.begin() + 0x4000);
  // The 16-digit count is 8 bytes, written low byte first at 0x100: 0x11 followed by seven zeros.
  expected[0x100] = 0x11;
  std::fill_n(expected.begin() + 0x101, 7, 0);
  const std::vector<uint8_t> memory = StopAndReadImage(imageOut);
  // 0x4000 bytes of program memory followed by 4 more bytes; the last two are checked after a run
  // with --cs 2.
  ASSERT_EQ(memory.size(), 0x4000u + 4);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), memory.begin()));
  EXPECT_EQ(memory[0x4002], 0xA5);
  EXPECT_EQ(memory[0x4003], 0xA5);
}

TEST_F(UsbwriterProgram, AFailedDeviceFailsTheRunWithItsReason) {
  ASSERT_TRUE(
      Launch({"--device", "isp:NVM33x", "--device", "isp:NVM33x", "--isp-security", "CS3"}));
  const std::string bin = WriteBin((dir_ / "image.bin").string(), ImageFor("NVM33x", 0), 0x4000);
  std::string output;
  EXPECT_EQ(Run("program --chip NVM33x --file " + bin, output), 2) << output;
  EXPECT_NE(output.find("No. 001 ISP000001: OK"), std::string::npos) << output;
  EXPECT_NE(output.find("No. 002 ISP000002: FAILED, Security = CS3, Unsupport  ISP Download !!"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("1 of 2 device(s) programmed and verified."), std::string::npos);
}

// The option-word write lost on its way: the chip keeps an erased option word, so it must not
// be reported as programmed with code security.
TEST_F(UsbwriterProgram, ALostOptionWordWriteFailsTheChip) {
  const std::string imageOut = (dir_ / "chip.bin").string();
  ASSERT_TRUE(Launch(
      {"--device", "isp:NVM31x", "--isp-image-out", imageOut, "--fault", "set-feature:1030:drop"}));
  const std::string bin = WriteBin((dir_ / "fw.bin").string(), ImageFor("NVM31x", 0), 0x4000);
  std::string output;
  EXPECT_EQ(Run("program --chip NVM31x --file " + bin + " --cs 2 --yes", output), 2) << output;
  EXPECT_NE(output.find("No. 001 ISP000001: FAILED, Program Codeoption Failed!!"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find(": OK"), std::string::npos) << output;
  const std::vector<uint8_t> memory = StopAndReadImage(imageOut);
  ASSERT_GE(memory.size(), 4u);
  // An erased option word reads 0xFF, so a last byte of 0xFF shows the option word was never
  // written.
  EXPECT_EQ(memory[memory.size() - 1], 0xFF) << "the option word was never written";
}

// A chip being programmed by one run is refused to a second at once, naming the first; the
// first run is not disturbed.
TEST_F(UsbwriterProgram, ASecondRunOnAChipInUseIsRefusedAtOnce) {
  ASSERT_TRUE(Launch({"--device", "isp:NVM33x"}));
  const std::string bin = WriteBin((dir_ / "image.bin").string(), ImageFor("NVM33x", 0), 0x4000);
  const std::string arguments = "program --chip NVM33x --file " + bin;
  // The chip's waits in full: the first run still holds the chip when the second starts.
  CliChild first(socket_, SplitWords(arguments), {FullWaits()});
  // ReadUntil waits for this text, so the second run starts after the first has erased and
  // blank-checked the chip and while it still holds it.
  ASSERT_TRUE(first.ReadUntil("Blank Check OK!!")) << first.Output();

  std::string output;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run(arguments, output), 2) << output;
  // Refused at once: well under five seconds, with no wait for the first run to let go of the
  // chip.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_NE(output.find("No. 001 ISP000001: FAILED, device in use by another program (pid " +
                        std::to_string(first.Pid()) + ")"),
            std::string::npos)
      << output;

  EXPECT_EQ(first.Finish(), 0) << first.Output();
  EXPECT_NE(first.Output().find("No. 001 ISP000001: OK, programmed and verified"),
            std::string::npos)
      << first.Output();
}

TEST_F(UsbwriterProgram, BadInputIsRefusedBeforeAnyDeviceIsTouched) {
  ASSERT_TRUE(Launch({"--device", "isp:NVM33x"}));
  const std::string hex = (dir_ / "bad.hex").string();
  std::ofstream(hex) << ":0400000001020304F1\n";
  const std::string bin = WriteBin((dir_ / "image.bin").string(), ImageFor("NVM33x", 0), 0x4000);
  struct Case {
    std::string arguments;
    std::string says;
  };
  const Case cases[] = {
      {"program --chip NVM34x --file " + hex, "Unknown chip name: NVM34x"},
      {"program --chip NVM33x --file " + hex, hex + ": line 1: checksum"},
      {"program --chip NVU101 --password 1234567 --file " + hex,
       "Password should be 8 characters!!"},
      {"program --chip NVM33x --devices 3 --file " + bin,
       "--devices: \"3\" is not the index of one of the 1 device(s) found"},
  };
  for (const Case& row : cases) {
    std::string output;
    // Each refusal is expected to give exit 3 and its own message.
    EXPECT_EQ(Run(row.arguments, output), 3) << row.arguments << "\n" << output;
    EXPECT_NE(output.find(row.says), std::string::npos) << output;
  }
}

// An image whose oscillator bits differ from the chip's: the question is answered by --no, and
// without an answer and a terminal to ask it is answered No, each saying so.
TEST_F(UsbwriterProgram, TheXtalQuestionIsAnsweredByFlagOrNo) {
  ASSERT_TRUE(Launch({"--device", "isp:NVU101"}));
  std::vector<uint8_t> bytes = ImageFor("NVU101", 0);
  // This is the seventh of the eight option bytes, which ImageFor sets to 0xFF to match an erased
  // chip; 0xCF makes its X'tal bits differ from the chip's.
  bytes[bytes.size() - 2] = 0xCF;
  const std::string nvf = WriteNvf((dir_ / "image.NVF").string(), "NVU101", bytes);
  struct Case {
    const char* flag;
    const char* answer;
  };
  const Case cases[] = {{" --no", "-> No (--no)"},
                        {"", "-> No (no --yes or --no, and no terminal to ask)"}};
  for (const Case& row : cases) {
    std::string output;
    // Answered No, so the chip fails and the run exits 2.
    EXPECT_EQ(Run("program --chip NVU101 --file " + nvf + row.flag, output), 2) << output;
    EXPECT_NE(output.find("[Error] X'tal setting in code option does not match!! Do you want to "
                          "continue? " +
                          std::string(row.answer)),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("No. 001 ISP000001: FAILED, [Error] X'tal setting"), std::string::npos)
        << output;
    // The question comes before the erase, so a No leaves the chip unerased.
    EXPECT_EQ(output.find("Chip Erase OK!!"), std::string::npos) << output;
  }
}

TEST_F(UsbwriterProgram, ParallelDevicesKeepTheirLogsApartAndGetDistinctValues) {
  ASSERT_TRUE(Launch({"--device", "isp:NVM33x", "--device", "isp:NVM33x"}));
  const std::string bin = WriteBin((dir_ / "image.bin").string(), ImageFor("NVM33x", 0), 0x4000);
  const std::string settings = Settings("0x100", "0000000000000020");
  std::string output;
  EXPECT_EQ(
      Run("program --parallel --chip NVM33x --file " + bin + " --rolling-code " + settings, output),
      0)
      << output;
  // Each device's lines come as one block: its header, its steps, its result.
  const std::size_t header1 = output.find("-----  No. 001");
  const std::size_t header2 = output.find("-----  No. 002");
  ASSERT_NE(header1, std::string::npos) << output;
  ASSERT_NE(header2, std::string::npos);
  // The devices may be reported in either order, so the earlier header opens the first block.
  const std::size_t first = std::min(header1, header2);
  const std::size_t second = std::max(header1, header2);
  const std::size_t firstDone = output.find("Data Verify OK!!", first);
  // The first block's final step comes before the second header, so the two devices' lines do not
  // interleave.
  EXPECT_LT(firstDone, second) << output;
  EXPECT_NE(output.find("rolling value 0000000000000020"), std::string::npos);
  EXPECT_NE(output.find("rolling value 0000000000000021"), std::string::npos);
  // Two values were taken starting from 0x20, so the count moves on to 0x22.
  EXPECT_EQ(Count(settings), "0000000000000022");
}

// Killed after the chip holds its value and before its result is recorded: the next run gives
// the next chip another value, the ledger lists the killed run's value as pending until an
// operator voids it, and the production log has the finished run.
TEST_F(UsbwriterProgram, KilledBetweenProgrammingAndSavingNeverReusesTheValue) {
  const std::string imageOut = (dir_ / "chip.bin").string();
  ASSERT_TRUE(Launch({"--device", "isp:NVU117D", "--isp-image-out", imageOut}));
  const std::string nvf =
      WriteNvf((dir_ / "image.NVF").string(), "NVU117D", ImageFor("NVU117D", 0));
  // An eight-digit count: result lines show values with 8 digits, while the ledger shows them with
  // 16.
  const std::string settings = Settings("0x100", "00000040");
  const std::string arguments =
      "program --chip NVU117D --file " + nvf + " --station line-1 --rolling-code " + settings;
  {
    // The chip's waits in full: the kill must come before the run records its result.
    CliChild child(socket_, SplitWords(arguments), {FullWaits()});
    // Program OK!! comes after the chip holds its value and before the result line is printed.
    ASSERT_TRUE(child.ReadUntil("Program OK!!")) << child.Output();
    child.Kill();
    // A child ended by the kill is expected to report -1 and no result line.
    EXPECT_EQ(child.Finish(), -1);
    EXPECT_EQ(child.Output().find("No. 001 ISP"), std::string::npos) << child.Output();
  }
  std::string output;
  EXPECT_EQ(Run(arguments, output), 0) << output;
  EXPECT_NE(output.find("No. 001 ISP000001: OK, programmed and verified, rolling value 00000041"),
            std::string::npos)
      << output;
  // 0x40 was reserved by the killed run and is not reused: the next chip gets 0x41, and the count
  // moves to 0x42.
  EXPECT_EQ(Count(settings), "00000042");

  EXPECT_EQ(Run("ledger show --pending --rolling-code " + settings, output), 0) << output;
  EXPECT_NE(output.find("image.INI  0000000000000040  reserved  line-1"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("0000000000000041"), std::string::npos) << output;
  // The value to void is given in hex, so 40 names 0000000000000040.
  EXPECT_EQ(Run("ledger void 40 --note scrapped --rolling-code " + settings, output), 0) << output;
  EXPECT_NE(output.find("image.INI 0000000000000040: void; it stays out of use."),
            std::string::npos)
      << output;
  EXPECT_EQ(Run("ledger show --pending --rolling-code " + settings, output), 0);
  EXPECT_NE(output.find("No value is reserved without a result."), std::string::npos) << output;
  EXPECT_EQ(Run("report --format csv --station line-1 --rolling-code " + settings, output), 0);
  // The CSV row carries the station, chip, device, serial and image file name of the finished run,
  // and then its rolling value and an ok result.
  EXPECT_NE(output.find(",line-1,NVU117D,isp-0,ISP000001,image.NVF,"), std::string::npos)
      << output;
  EXPECT_NE(output.find(",0,0000000000000041,ok,,"), std::string::npos) << output;
  // A start date far in the future leaves no row to report.
  EXPECT_EQ(Run("report --since 2999-01-01 --rolling-code " + settings, output), 0);
  EXPECT_EQ(output.find("ISP000001"), std::string::npos) << output;

  const std::vector<uint8_t> memory = StopAndReadImage(imageOut);
  ASSERT_GT(memory.size(), 0x204u);
  // For this chip, Address 0x100 lands at byte 0x200, twice the value given, with 0x41 in the low
  // byte.
  EXPECT_EQ(memory[0x200], 0x41);
  EXPECT_EQ(memory[0x202], 0x00);
}

// Settings that would repeat values or write none are refused before a chip is touched.
TEST_F(UsbwriterProgram, ASettingsSlipIsRefusedBeforeProgramming) {
  const std::string imageOut = (dir_ / "chip.bin").string();
  ASSERT_TRUE(Launch({"--device", "isp:NVM33x", "--isp-image-out", imageOut}));
  const std::string bin = WriteBin((dir_ / "image.bin").string(), ImageFor("NVM33x", 0), 0x4000);
  const std::string settings = (dir_ / "image.INI").string();
  struct Case {
    const char* keys;
    const char* says;
  };
  const Case cases[] = {
      {"Word_Length=2\nCount=XYZ\nStep=1", "image.INI: Count: \"XYZ\" is not a hexadecimal number"},
      {"Word_Length=2\nCount=10\nStep=0", "image.INI: Step: 0 would give every chip the same"},
      {"Word_Length=-1\nCount=10\nStep=1", "image.INI: Word_Length: \"-1\" is not a number"},
  };
  for (const Case& row : cases) {
    // Address is always present; each case rewrites the file with only the keys under test.
    std::ofstream(settings) << "[Rolling Code]\nAddress=0x100\n" << row.keys << "\n";
    std::string output;
    EXPECT_EQ(Run("program --chip NVM33x --file " + bin + " --rolling-code " + settings, output),
              3)
        << output;
    EXPECT_NE(output.find(row.says), std::string::npos) << output;
  }
  const std::vector<uint8_t> memory = StopAndReadImage(imageOut);
  ASSERT_GE(memory.size(), 0x4000u);
  // Every byte still 0xFF means the chip stayed erased, so no case reached it.
  EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + 0x4000, [](uint8_t b) {
    return b == 0xFF;
  })) << "a chip was touched";
}

}  // namespace
}  // namespace nvkit::test
