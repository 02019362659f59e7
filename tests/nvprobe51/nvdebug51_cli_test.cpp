// nvdebug driving NVPROBE51 against nvsim's NV-Probe with an NVE500 chip running the SDCC-built
// counter program: identification, the space prefixes, registers, the register window, and the
// driver's dialogs (pictures on the offscreen platform, a clear refusal without a display).
#include <gtest/gtest.h>

#include <filesystem>

#include "environment_override.h"
#include "nvdebug_run.h"
#include "nvkit/fixtures_paths.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

// This is handed to the simulator through --customer-code by CustomerChip51.
constexpr const char* kCustomerCode = "0102030405060708090a0b0c0d0e0f10";

// Each test starts its own simulator process as the probe-8051 device, with the counter program
// loaded. Subclasses add simulator arguments through the constructor.
class Nvdebug51 : public ::testing::Test {
 protected:
  explicit Nvdebug51(std::vector<std::string> extra = {})
      : simulator(Arguments(std::move(extra))) {}
  // It is static because it builds the simulator's arguments in the member initializer, before the
  // object exists.
  static std::vector<std::string> Arguments(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--device", "probe-8051", "--load",
                                          NVKIT_FIXTURE_MCS51_COUNTER};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }
  RunResult Run(std::vector<std::string> arguments) {
    // Every run shares folder/project.ini and the 8051 target, so settings saved by one run are
    // seen by the next run in the same test.
    arguments.insert(arguments.begin(),
                     {"--project", folder.Path() + "/project.ini", "--target", "8051"});
    return RunNvdebug(folder, std::move(arguments));
  }

  TempFolder folder;
  SimulatorProcess simulator;
};

TEST_F(Nvdebug51, InfoNamesTheChipFromTheTable) {
  const RunResult run = Run({"info"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(
                "Chip ID: 0x00005120\nDevice: NVE5004\nFlash size: 16 KiB (0x4000 bytes)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Adapter firmware: V"), std::string::npos);
}

TEST_F(Nvdebug51, TheDriverNameSelectsTheSameDriver) {
  const RunResult run =
      RunNvdebug(folder, {"--project", folder.Path() + "/p.ini", "--driver", "NVPROBE51", "info"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Device: NVE5004"), std::string::npos);
}

TEST_F(Nvdebug51, SetupScreenshotsDrawBothPagesAndTheModelessWindow) {
  const std::string pictures = folder.Path() + "/pictures";
  // Each page must draw all three pictures, not only its own.
  for (const char* page : {"debug", "flash"}) {
    const RunResult run = Run({"setup", "--page", page, "--screenshot", pictures});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Pictures of the settings are in " + pictures + "\n");
    for (const char* name : {"debug51", "flash51", "modeless51"}) {
      const std::string bytes = ReadFile(pictures + "/" + name + ".png");
      EXPECT_GT(bytes.size(), 1000u) << name;
      // These are the 8-byte PNG signature, and 1000 bytes is a lower bound for a real picture.
      EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
    }
  }
  // Taking the screenshots must leave no "-S" text in the project file.
  EXPECT_EQ(ReadFile(folder.Path() + "/project.ini").find("-S"), std::string::npos);
}

TEST_F(Nvdebug51, SetupWithoutADisplayIsRefusedAndTheProjectKept) {
  const WithoutDisplay noDisplay;
  const RunResult drawn = Run({"setup", "--screenshot", folder.Path() + "/pictures"});
  EXPECT_EQ(drawn.status, 1);
  EXPECT_NE(drawn.err.find("The dialogs cannot be drawn: no display is available"),
            std::string::npos)
      << drawn.err;
  // The options passed with the refused settings must not be written to the project.
  const RunResult shown = Run({"--options", "-O1536", "setup", "--page", "flash"});
  EXPECT_EQ(shown.status, 1);
  for (const char* told : {"The settings cannot be shown: no display is available",
                           "the settings were not accepted; the project is unchanged"}) {
    EXPECT_NE(shown.err.find(told), std::string::npos) << shown.err;
  }
  EXPECT_EQ(ReadFile(folder.Path() + "/project.ini").find("-O1536"), std::string::npos);
}

struct PrefixCase {
  const char* name;
  const char* address;
  const char* bytes;
  const char* readBack;  // the dump's line after the write, its address as the user writes it
};

void PrintTo(const PrefixCase& c, std::ostream* out) {
  *out << c.name;
}

class Prefixes51 : public Nvdebug51, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(Prefixes51, WriteThenReadBack) {
  const PrefixCase& c = GetParam();
  const RunResult write = Run({"write", c.address, c.bytes});
  ASSERT_EQ(write.status, 0) << write.err;
  // where is the read-back line before ": ", for example "X:0x0FFF".
  const std::string where = std::string(c.readBack).substr(0, std::string(c.readBack).find(": "));
  // The byte count is the number of hex digits over two: "a1b2c3" gives 3.
  EXPECT_EQ(write.out, "Wrote " + std::to_string(std::string(c.bytes).size() / 2) + " bytes at " +
                           where + ".\n");
  const RunResult read = Run({"read", c.address, "3"});
  ASSERT_EQ(read.status, 0) << read.err;
  // This is a prefix match, so the one-byte SFR case matches even though three bytes are read.
  EXPECT_EQ(read.out.rfind(c.readBack, 0), 0u) << read.out;
  // No "> " prompt text appears in the output.
  EXPECT_EQ(read.out.find("> "), std::string::npos) << read.out;
}

INSTANTIATE_TEST_SUITE_P(
    Spaces, Prefixes51,
    ::testing::Values(PrefixCase{"Xdata", "X:0x0FFF", "a1b2c3", "X:0x0FFF: a1 b2 c3"},
                      PrefixCase{"Data", "D:0x30", "0102fe", "D:0x30: 01 02 fe"},
                      PrefixCase{"Idata", "i:0x90", "112233", "I:0x90: 11 22 33"},
                      PrefixCase{"Sfr", "S:0xA0", "5a", "S:0xA0: 5a"}),
    [](const ::testing::TestParamInfo<PrefixCase>& test) { return test.param.name; });

// Code memory is flash: a write leaves it as it is (the program's first bytes), and the
// read-back says so instead of reporting the write done.
TEST_F(Nvdebug51, AWriteToCodeMemoryFailsItsReadBack) {
  const RunResult write = Run({"write", "C:0x0000", "ffffff"});
  EXPECT_EQ(write.status, 1);
  EXPECT_NE(write.err.find("nvdebug: verify failed at "), std::string::npos) << write.err;
  const RunResult read = Run({"read", "C:0x0000", "3"});
  ASSERT_EQ(read.status, 0) << read.err;
  // These are the program's first bytes, unchanged by the write.
  EXPECT_NE(read.out.find("02 00 06"), std::string::npos) << read.out;
}

TEST_F(Nvdebug51, AddressesOutsideTheirSpaceAreRefused) {
  // Each address lies outside its space, or like "c:0x" has no digits, and each is refused with
  // the 8051 address message.
  for (const char* address : {"S:0x10", "D:0x80", "I:0x100", "X:0x10000", "c:0x"}) {
    const RunResult run = Run({"read", address, "1"});
    EXPECT_NE(run.status, 0) << address;
    EXPECT_NE(run.err.find("is not an 8051 address"), std::string::npos) << address << run.err;
  }
  const RunResult unknown = Run({"read", "Q:0x10", "1"});
  // An unknown prefix is refused as a number, not as an 8051 address.
  EXPECT_NE(unknown.err.find("is not a 32-bit number"), std::string::npos) << unknown.err;
}

TEST_F(Nvdebug51, RegsShowsTheCpuRegisters) {
  const RunResult run = Run({"regs"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line :
       {"R0: 0x", "R7: 0x", "A: 0x", "B: 0x", "PSW: 0x", "SP: 0x07", "DPTR: 0x", "PC: 0x0000"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
}

TEST_F(Nvdebug51, ResetShowsTheCpuRegistersAndNoIdeCommandLines) {
  const RunResult run = Run({"reset"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Target reset.\nR0: 0x", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("PC: 0x0000\n"), std::string::npos) << run.out;
  // The output has no register from another architecture and no IDE prompt.
  EXPECT_EQ(run.out.find("xPSR"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("> "), std::string::npos) << run.out;
}

struct SetRegCase {
  const char* name;
  const char* typed;  // the name as the user types it
  const char* value;
  const char* line;  // printed as read back, and then shown by regs
};

void PrintTo(const SetRegCase& c, std::ostream* out) {
  *out << c.name;
}

class SetReg51 : public Nvdebug51, public ::testing::WithParamInterface<SetRegCase> {};

// Every name regs shows is written and read back.
TEST_P(SetReg51, WritesEveryRegisterRegsShows) {
  const SetRegCase& c = GetParam();
  const RunResult set = Run({"setreg", c.typed, c.value});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, c.line);
  const RunResult regs = Run({"regs"});
  EXPECT_NE(regs.out.find(c.line), std::string::npos) << regs.out;
}

INSTANTIATE_TEST_SUITE_P(
    Names, SetReg51,
    ::testing::Values(SetRegCase{"R0", "R0", "0x11", "R0: 0x11\n"},
                      SetRegCase{"R7", "r7", "0x7e", "R7: 0x7E\n"},
                      SetRegCase{"A", "A", "0x5a", "A: 0x5A\n"},
                      SetRegCase{"B", "B", "0xc3", "B: 0xC3\n"},
                      SetRegCase{"PSW", "PSW", "0x80", "PSW: 0x80\n"},
                      SetRegCase{"SP", "SP", "0x30", "SP: 0x30\n"},
                      SetRegCase{"DPTR", "DPTR", "0x1234", "DPTR: 0x1234\n"},
                      SetRegCase{"PC", "pc", "0x0062", "PC: 0x0062\n"}),
    [](const ::testing::TestParamInfo<SetRegCase>& test) { return test.param.name; });

TEST_F(Nvdebug51, SetregSaysWhyItCannotWrite) {
  const RunResult unknown = Run({"setreg", "xPSR", "0"});
  EXPECT_NE(unknown.status, 0);
  EXPECT_NE(unknown.err.find("'xPSR' is not an 8051 register name (R0-R7, A, B, PSW, SP, DPTR, PC)"),
            std::string::npos)
      << unknown.err;
  const RunResult wide = Run({"setreg", "A", "0x100"});
  EXPECT_NE(wide.status, 0);
  // An 8-bit register refuses 0x100 and says how many bits it holds.
  EXPECT_NE(wide.err.find("A holds 8 bits; 0x100 does not fit"), std::string::npos) << wide.err;
}

TEST_F(Nvdebug51, LoadIntoCodeMemoryPointsAtFlash) {
  const RunResult run = Run({"load", NVKIT_FIXTURE_MCS51_COUNTER});
  EXPECT_NE(run.status, 0);
  // The load is refused and points the user at the flash command; nothing is reported as loaded.
  EXPECT_NE(run.err.find("nvdebug: C:0x0000 is flash; use nvdebug flash"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("Loaded"), std::string::npos) << run.out;
}

// Both entries of the 8051 driver's menu run off screen: the settings sheet is cancelled at
// once with nobody to answer it, the modeless window toggles open.
TEST_F(Nvdebug51, MenuRunRunsBothEntriesOffScreen) {
  // The offscreen guard lasts for both runs.
  const OffScreen offScreen;
  const RunResult settings = Run({"menu", "run", "Target Settings"});
  EXPECT_EQ(settings.status, 0) << settings.err;
  EXPECT_NE(settings.out.find("Target Settings     enabled\n"), std::string::npos) << settings.out;
  const RunResult modeless = Run({"menu", "run", "modeless dialog"});
  EXPECT_EQ(modeless.status, 0) << modeless.err;
  EXPECT_NE(modeless.out.find("Modeless Dialog     enabled  window 0 open\n"), std::string::npos)
      << modeless.out;
}

TEST_F(Nvdebug51, RegwinEditsAnSfrAndShowsTheWindow) {
  const RunResult edit = Run({"regwin", "set", "P2", "0x3c"});
  ASSERT_EQ(edit.status, 0) << edit.err;
  EXPECT_NE(edit.out.find("P2          0x3c"), std::string::npos) << edit.out;
  const RunResult window = Run({"regwin"});
  ASSERT_EQ(window.status, 0) << window.err;
  EXPECT_NE(window.out.find("Registers\n  R0          0x00\n"), std::string::npos) << window.out;
  EXPECT_NE(window.out.find("Ports\n"), std::string::npos) << window.out;
  EXPECT_NE(window.out.find("P2          0x3c"), std::string::npos) << window.out;
  const RunResult read = Run({"read", "S:0xA0", "1"});
  // The P2 set through the register window reads back at S:0xA0.
  EXPECT_NE(read.out.find("3c"), std::string::npos) << read.out;
}

class UnknownChip51 : public Nvdebug51 {
 protected:
  // The simulator reports a chip ID that the driver refuses at connect.
  UnknownChip51() : Nvdebug51({"--chip-id", "0x7000"}) {}
};

TEST_F(UnknownChip51, ConnectFailsWithTheChipIdMessage) {
  const RunResult run = Run({"info"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("Not supported chip id!"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("connect failed"), std::string::npos) << run.err;
}

class CustomerChip51 : public Nvdebug51 {
 protected:
  CustomerChip51() : Nvdebug51({"--customer-code", kCustomerCode}) {}
};

TEST_F(CustomerChip51, ACustomerDriverIdentifiesItByItsCode) {
  namespace fs = std::filesystem;
  // The driver is copied into a folder named NVE5C04 and loaded from there. That copy reports the
  // customer chip, while the standard driver refuses it.
  const fs::path driver = fs::path(NVDEBUG_PATH).parent_path() / "NVPROBE51.so";
  const fs::path customer = fs::path(folder.Path()) / "NVE5C04" / "NVPROBE51.so";
  fs::create_directories(customer.parent_path());
  fs::copy_file(driver, customer);
  const RunResult run = RunNvdebug(
      folder, {"--project", folder.Path() + "/p.ini", "--driver", customer.string(), "info"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Device: NVE5C04A"), std::string::npos) << run.out;
  // The standard driver refuses the same chip.
  EXPECT_NE(Run({"info"}).status, 0);
}

}  // namespace
}  // namespace nvkit::e2e
