// usbwriter-cli against the nvsim program: ISP chips of several types beside the NV-Probe on one
// bus, listed and queried through the tool's transport, the chip image written when nvsim ends.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "nvsim/nvsim_fixture.h"
#include "usbwriter/chips/chip_tables.h"

namespace nvkit::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// exitCode stays -1 when the shell could not be started or the tool did not exit normally; output
// holds stdout and stderr together.
struct CliRun {
  int exitCode = -1;
  std::string output;
};

CliRun RunCli(const std::string& socket, const std::string& arguments) {
  // USBWRITER_CLI is a string literal that joins its neighbours at compile time. The socket
  // reaches the tool through NV_VHID_SOCKET in the command's environment, arguments go to the
  // shell as they are, and 2>&1 merges stderr into the captured text.
  const std::string command =
      "NV_VHID_SOCKET='" + socket + "' '" USBWRITER_CLI "' " + arguments + " 2>&1";
  CliRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = ::pclose(pipe);
  // pclose returns a wait status, which is decoded the same way as one from waitpid.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// rfind from position 0 can only match at the start, so only lines that begin with prefix are
// kept.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

using UsbwriterCli = sim::testing::NvsimFixture;

// Options that follow a device apply to that device: variant 1 on NVU121, CS1 on NVM31x, and
// serial LAST and the image file on NVU181B, as the expected versions and serials show.
TEST_F(UsbwriterCli, EightChipsBesideTheProbeAreListedAndQueried) {
  const std::string image = (dir_ / "nvu181b.bin").string();
  ASSERT_TRUE(Launch({"--device",        "probe-cortexm",
                      "--device",        "isp:NVU101",
                      "--device",        "isp:NVU121",
                      "--isp-variant",   "1",
                      "--device",        "isp:NVU131",
                      "--device",        "isp:NVU161",
                      "--device",        "isp:NVU117D",
                      "--device",        "isp:NVM31x",
                      "--isp-security",  "CS1",
                      "--device",        "isp:NVM33x",
                      "--device",        "isp:NVU181B",
                      "--isp-serial",    "LAST",
                      "--isp-image-out", image}));
  const CliRun list = RunCli(socket_, "list");
  EXPECT_EQ(list.exitCode, 0) << list.output;
  const auto lines = LinesStartingWith(list.output, "No. ");
  // Nine devices but eight numbered lines: the probe is not listed among the chips.
  ASSERT_EQ(lines.size(), 8u) << list.output;
  for (const char* expected :
       {"PID 7300  serial ISP000001  instance ISP000001  type 0 (NVU100)  version 00 01 00 00",
        "type 1 (NVU120)  version 00 02 00 01", "type 2 (NVU130)  version 00 03 00 00",
        "PID 75F0  serial ISP000004  instance ISP000004  type 6 (NVU160)  version 00 07 00 00",
        "type 8 (NVU117D)  version 00 09 00 00", "type 9 (NVM310)  version 20 01 00 03",
        "type 11 (NVM330)  version 20 01 00 01",
        "PID 7B00  serial LAST  instance LAST  type 12 (NVU181B)  version 00 0A 00 00"})
    EXPECT_NE(list.output.find(expected), std::string::npos) << expected << "\n" << list.output;

  const CliRun version = RunCli(socket_, "version --chip NVM31x");
  EXPECT_EQ(version.exitCode, 0) << version.output;
  EXPECT_NE(version.output.find("Firmware version: 20 01 00 03"), std::string::npos)
      << version.output;

  // nvsim writes the chip image only when it ends, so it is stopped before the file size is
  // checked.
  ASSERT_TRUE(process_.Signal(SIGTERM));
  EXPECT_EQ(process_.WaitExit(10s), 0) << process_.ErrorOutput();
  // Program memory up to the option bytes, then the 16 option bytes the option commands see.
  EXPECT_EQ(fs::file_size(image), 0x8000u + 16);
}

TEST_F(UsbwriterCli, NoChipIsReportedAsSuch) {
  ASSERT_TRUE(Launch({"--device", "probe-cortexm"}));
  const CliRun version = RunCli(socket_, "version --chip NVU101");
  // Exit code 1 is expected when no chip is found, for version and list alike.
  EXPECT_EQ(version.exitCode, 1);
  EXPECT_NE(version.output.find("Can't Find USB HID Device..."), std::string::npos);
  const CliRun list = RunCli(socket_, "list");
  // The list command is checked for the same exit code as the version command.
  EXPECT_EQ(list.exitCode, 1);
}

// Identifiers read as hexadecimal with or without 0x, the same on every command; a device index
// that is not one of the devices found is refused.
TEST_F(UsbwriterCli, ArgumentsAreReadAlikeAndIndexesChecked) {
  ASSERT_TRUE(Launch({"--device", "isp:NVU101"}));
  struct Case {
    std::string arguments;
    int exitCode;
    std::string says;
  };
  // The vendor id as four upper-case hex digits and, below, as 0x-prefixed lower case; both are
  // expected to select the chip.
  const std::string vid = fmt::format("{:04X}", usbwriter::chips::kMakerVendorId);
  const std::string vidPrefixed = fmt::format("0x{:04x}", usbwriter::chips::kMakerVendorId);
  const std::string version = "version --chip NVU101 ";
  // 12345 has five hex digits, more than a 16-bit identifier holds, and is expected to give exit
  // 105. Indexes 5 and -1 lie outside the one device found and are expected to give exit 3.
  const Case cases[] = {
      {version + "--pid 7300", 0, "Firmware version: 00 01 00 00"},
      {version + "--pid 0x7300", 0, "Firmware version: 00 01 00 00"},
      {"list --pid 7300", 0, "No. 1  VID"},
      {version + "--vid " + vid, 0, "----VID: " + vid},
      {version + "--vid " + vidPrefixed, 0, "----VID: " + vid},
      {version + "--vid 1234", 1, "Can't Find USB HID Device..."},
      {version + "--vid 12345", 105, "is not a USB identifier"},
      {version + "--device 5", 3, "--device: 5 is not the index of one of the 1 device(s) found"},
      {version + "--device -1", 3, "--device: -1 is not the index of one of the 1 device(s) found"},
  };
  for (const Case& row : cases) {
    const CliRun run = RunCli(socket_, row.arguments);
    EXPECT_EQ(run.exitCode, row.exitCode) << row.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(row.says), std::string::npos) << row.arguments << "\n" << run.output;
  }
}

// A socket named in the environment with no simulator behind it is named as the cause.
TEST_F(UsbwriterCli, ASocketWithoutSimulatorIsNamed) {
  // No file is created at this path, so nothing listens on it.
  const std::string nowhere = (dir_ / "nobody.sock").string();
  for (const char* command : {"list", "version --chip NVU101"}) {
    const CliRun run = RunCli(nowhere, command);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("no simulator listens on " + nowhere), std::string::npos)
        << run.output;
  }
}

TEST_F(UsbwriterCli, ChipThatStopsAnsweringFailsTheQueryWithinTheBound) {
  // The first feature read is the version read, so the version command meets the chip that has
  // stopped answering and is expected to end with exit 2 and that command's failure text.
  ASSERT_TRUE(Launch({"--device", "isp:NVU101", "--fault", "get-feature:1:stop"}));
  const CliRun version = RunCli(socket_, "version --chip NVU101");
  EXPECT_EQ(version.exitCode, 2) << version.output;
  EXPECT_NE(version.output.find("Command In :Get Firmware Version (0x01) Failed!!"),
            std::string::npos)
      << version.output;
}

}  // namespace
}  // namespace nvkit::test
