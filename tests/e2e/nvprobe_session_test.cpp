// NVPROBE end to end: the IDE's calls through the driver, NvxHidCtrlLib and the virtual bus to
// the simulated NV-Probe and Cortex-M0.
#include <gtest/gtest.h>

#include <cstring>

#include "driver_session.h"
#include "nvkit/fixtures_paths.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

// Register index under which ReadRegister hands back xPSR; bit 24 of that word is the Thumb bit
// checked after reset.
constexpr uint32_t kXpsrIndex = 16;
constexpr const char* kErrorCaption = "Debugger - Cortex-M Error";

// The parameter is the firmware major version the simulated adapter reports, passed as --fw-major;
// the suite runs for 1 and 2.
class BlockModes : public ::testing::TestWithParam<int> {};

TEST_P(BlockModes, ConnectsReadsRegistersAndEndsTheSession) {
  SimulatorProcess simulator({"--fw-major", std::to_string(GetParam())});
  ASSERT_TRUE(simulator.Running());
  DriverSession driver;
  ASSERT_EQ(driver.OpenAndConnect(), 0);

  NvprobeAdapterInfo info{};
  // adapterInfo answers 1 once it has filled the record, unlike allReg below, whose success value
  // is 0.
  ASSERT_EQ(driver.Driver().adapterInfo(&info), 1u);
  EXPECT_EQ(info.firmwareMajor, GetParam());
  EXPECT_EQ(info.idCode, 0x0BB11477u);

  uint32_t pc = 0;
  uint32_t xpsr = 0;
  ASSERT_TRUE(driver.Ide().ReadRegister(AG_REG_PC, pc));
  ASSERT_TRUE(driver.Ide().ReadRegister(kXpsrIndex, xpsr));
  EXPECT_EQ(pc, driver.Ide().ProgramCounter());
  EXPECT_NE(xpsr & 0x01000000u, 0u) << "Thumb state after reset";
  EXPECT_NE(driver.Ide().DebugState().flags & AG_STATE_THUMB, 0u);

  RgARMCM core{};
  ASSERT_EQ(driver.Driver().allReg(AG_ALL_READ, &core), 0u);
  EXPECT_EQ(core.r[15], pc);

  // Ending the session posts one session-closed message and writes the project texts back; a clean
  // end shows no box and no line.
  driver.Ide().EndSession();
  EXPECT_EQ(driver.Ide().SessionClosedMessages(), 1);
  EXPECT_TRUE(driver.Boxes().empty());
  EXPECT_TRUE(driver.Lines().empty());
  const host::ProjectTexts kept = driver.Ide().KeptTexts();
  // The connect records the debug port name and the ID code it found into the kept options.
  EXPECT_NE(kept.options.find("-N00(\"ARM CoreSight SW-DP\") -D00(0BB11477) -L00(0)"),
            std::string::npos)
      << kept.options;
  EXPECT_EQ(kept.windowPositions.rfind("(105=", 0), 0u) << kept.windowPositions;
}

INSTANTIATE_TEST_SUITE_P(FirmwareMajor, BlockModes, ::testing::Values(1, 2));

// idCode is the text handed to --idcode, with its 0x prefix; accepted tells whether the connect
// must succeed.
struct IdCodeCase {
  const char* idCode;
  bool accepted;
};

class IdCodes : public ::testing::TestWithParam<IdCodeCase> {};

// The cases at the instantiation show which bits the match ignores: bits 28-31 and 17-19 may
// differ, while a change in bit 0 or bit 21, or the JTAG-DP code, refuses the connect.
TEST_P(IdCodes, MaskedCodeDecidesTheConnect) {
  SimulatorProcess simulator({"--idcode", GetParam().idCode});
  ASSERT_TRUE(simulator.Running());
  DriverSession driver;
  const int32_t result = driver.OpenAndConnect();
  if (GetParam().accepted) {
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(driver.Boxes().empty());
  } else {
    EXPECT_EQ(result, 1);
    const auto boxes = driver.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The status text, then what the adapter reported.
    EXPECT_EQ(boxes[0].text.rfind("No Cortex-M SW Device Found\nidentify (0x0001): ", 0), 0u)
        << boxes[0].text;
    // idCode + 2 skips the 0x prefix, so for 0x0BB11476 the box must contain 0BB11476 as the
    // adapter reported it.
    EXPECT_NE(boxes[0].text.find(GetParam().idCode + 2), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, kErrorCaption);
    EXPECT_EQ(boxes[0].style, platform::MB_OK | platform::MB_ICONERROR);
  }
  driver.Ide().EndSession();
}

INSTANTIATE_TEST_SUITE_P(Mask, IdCodes,
                         ::testing::Values(IdCodeCase{"0x0BA01477", true},   // accepted as is
                                           IdCodeCase{"0xFBA11477", true},   // bits 28-31 differ
                                           IdCodeCase{"0x0BCF1477", true},   // bits 17-19 differ
                                           IdCodeCase{"0x7BBF1477", true},   // both
                                           IdCodeCase{"0x0BB11476", false},  // bit 0
                                           IdCodeCase{"0x0B911477", false},  // bit 21
                                           IdCodeCase{"0x0BA00477", false},  // the JTAG-DP
                                           IdCodeCase{"0xFFFFFFFF", false}),
                         [](const ::testing::TestParamInfo<IdCodeCase>& param) {
                           return std::string(param.param.idCode + 2) +
                                  (param.param.accepted ? "_accepted" : "_refused");
                         });

// Before any connect every queried item answers 0; after it, items 1, 7, 12 and 14 answer 1 and
// the rest answer 0.
TEST(Features, AnswerZeroBeforeAndTheConnectedSetAfterConnect) {
  SimulatorProcess simulator;
  ASSERT_TRUE(simulator.Running());
  DriverSession driver;
  const uint32_t items[] = {1, 2, 3, 4, 5, 6, 7, 12, 14, 13};
  for (uint32_t item : items) EXPECT_EQ(driver.Ide().Feature(item), 0) << "item " << item;
  ASSERT_EQ(driver.OpenAndConnect(), 0);
  const int32_t expected[] = {1, 0, 0, 0, 0, 0, 1, 1, 1, 0};
  for (std::size_t i = 0; i < std::size(items); ++i) {
    EXPECT_EQ(driver.Ide().Feature(items[i]), expected[i]) << "item " << items[i];
  }
  driver.Ide().EndSession();
}

TEST(Capabilities, FamilyAndProjectEnumeration) {
  DriverSession driver;
  // Family 7 and present 1 are the fixed answers; an unknown capability such as 4711 answers 0.
  EXPECT_EQ(driver.Driver().capability(AG_CAP_FAMILY, nullptr), 7u);
  EXPECT_EQ(driver.Driver().capability(AG_CAP_PRESENT, nullptr), 1u);
  EXPECT_EQ(driver.Driver().capability(4711, nullptr), 0u);

  auto project = std::make_unique<AgProjectRecord>();
  // Every byte is set to 0xA5 so that any write by enumArm7 shows up in the byte-wise comparison
  // with the copy.
  std::memset(project.get(), 0xA5, sizeof(AgProjectRecord));
  auto untouched = std::make_unique<AgProjectRecord>(*project);
  // Selector 1 returns 0 and must leave the record exactly as it was.
  EXPECT_EQ(driver.Driver().enumArm7(project.get(), 1), 0u);
  EXPECT_EQ(std::memcmp(project.get(), untouched.get(), sizeof(AgProjectRecord)), 0);

  AgProjectRecord real{};
  std::strcpy(real.options, "-S3 -FO3");
  // Enumerating with AG_ENUM_PROJECT answers 7; the options string handed in here is what the
  // session end rewrites below.
  EXPECT_EQ(driver.Driver().enumArm7(&real, AG_ENUM_PROJECT), 7u);
  // The parsed options come back when the session ends.
  driver.Driver().init(AG_GROUP_SESSION | AG_SESSION_END, nullptr);
  // The rewritten options lead with the full set, keeping -S3 from the input, and still carry -FO3
  // among them.
  EXPECT_EQ(std::string(real.options).rfind("-U -O78 -S3 -C-1", 0), 0u) << real.options;
  EXPECT_NE(std::string(real.options).find(" -FO3 "), std::string::npos) << real.options;
}

// The adapter answers the clock, connect or halt-reset command with a failure status (a
// corrupted status byte reads 254), or does not take its request: the connect fails and the user
// is told which command failed and how.
struct CommandRefusal {
  const char* fault;
  const char* detail;
};

class CommandRefusals : public ::testing::TestWithParam<CommandRefusal> {};

// Each fault breaks the connect at one command: it returns 1 and shows one box naming that
// command, with no status line and no session-closed message.
TEST_P(CommandRefusals, FailTheConnectNamingTheCommand) {
  SimulatorProcess simulator({"--fault", GetParam().fault});
  ASSERT_TRUE(simulator.Running());
  DriverSession driver;
  EXPECT_EQ(driver.OpenAndConnect(), 1);
  const auto boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, std::string("SWD Communication Failure\n") + GetParam().detail);
  EXPECT_TRUE(driver.Lines().empty());
  EXPECT_EQ(driver.Ide().SessionClosedMessages(), 0);
}

// Input reports in order: identify, clock, connect, halt-reset.
INSTANTIATE_TEST_SUITE_P(
    Faults, CommandRefusals,
    ::testing::Values(
        CommandRefusal{"input:2:corrupt", "set SWD clock (0x800F): adapter status 254"},
        CommandRefusal{"input:3:corrupt", "connect (0x8003): adapter status 254"},
        CommandRefusal{"input:4:corrupt", "halt-reset (0x8002): adapter status 254"},
        CommandRefusal{"output:2:refuse",
                       "set SWD clock (0x800F): output report not accepted (0 of 65 bytes)"}),
    [](const ::testing::TestParamInfo<CommandRefusal>& param) {
      // Test parameter names may hold only letters, digits and underscores, so input:2:corrupt
      // becomes input_2_corrupt.
      std::string name = param.param.fault;
      for (char& c : name) {
        if (c == ':') c = '_';
      }
      return name;
    });

TEST(LostAdapter, SetsTheFatalFlagPrintsTheStatusAndPostsMessage5) {
  // Output reports of a connect: identify, clock, connect, halt-reset, the PC and xPSR read, and
  // the reset after connect with its halt-reset and PC and xPSR read; the eighth is the next.
  SimulatorProcess simulator({"--fault", "output:8:disconnect"});
  ASSERT_TRUE(simulator.Running());
  DriverSession driver;
  // The fault spares the connect, so it succeeds; the first report after it is the register read
  // that allReg sends.
  ASSERT_EQ(driver.OpenAndConnect(), 0);
  RgARMCM core{};
  EXPECT_EQ(driver.Driver().allReg(AG_ALL_READ, &core), 1u);
  const auto boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "SWD_GetARMRegs->ReadRegValue failed.\nReadRegValue (0x0005): output report not "
            "accepted (0 of 65 bytes)\n");
  // Besides the box, the failure prints one line to the IDE and marks the session as fatally
  // broken.
  EXPECT_EQ(driver.Lines(), (std::vector<std::string>{"Internal DLL Error\n"}));
  // The session-closed message is posted, so the count only rises once the IDE's message queue is
  // pumped.
  driver.Ide().Pump();
  EXPECT_EQ(driver.Ide().SessionClosedMessages(), 1);
  // Later entry points return at once.
  AgValue value{};
  EXPECT_EQ(driver.Driver().regAcc(AG_REG_READ, AG_REG_PC, &value), 1u);
  uint8_t buffer[4] = {};
  AgMemRange range{0x20000000, 0, 4, nullptr};
  EXPECT_EQ(driver.Driver().memAcc(AG_MEM_READ, buffer, &range, 4), 1u);
  driver.Ide().EndSession();
  // Ending the already closed session posts no second message.
  EXPECT_EQ(driver.Ide().SessionClosedMessages(), 1);
}

// With trace on, a step and a run show "Trace: Running ..." in the IDE's status line while they
// are under way and clear it after; with trace off the line is left alone.
TEST(TraceStatus, RunsAndStepsShowTraceRunningWhileUnderWay) {
  constexpr uint32_t kMain = 0x94;  // in the blinky firmware
  SimulatorProcess simulator({"--trace-units", "--load", NVKIT_FIXTURE_FIRMWARE_ELF});
  ASSERT_TRUE(simulator.Running());
  // The simulator stays up for both passes; each pass opens a new driver session whose options
  // switch trace on (-TO19) or off (-TO18).
  for (const bool traceOn : {true, false}) {
    SCOPED_TRACE(traceOn ? "trace on" : "trace off");
    host::SessionSettings settings;
    settings.project.options = traceOn ? "-TO19" : "-TO18";
    DriverSession driver(settings);
    ASSERT_EQ(driver.OpenAndConnect(), 0);
    // Status lines written during the connect are left out, so only those of the step and the run
    // are compared.
    const std::vector<std::string> before = driver.Ide().StatusLines();
    driver.Ide().GoStep(AG_GO_STEP, 1, nullptr);
    uint32_t main = kMain;
    // AG_GO_UNTIL runs until the PC reaches the address passed in, here main.
    driver.Ide().GoStep(AG_GO_UNTIL, 0, &main);
    EXPECT_EQ(driver.Ide().ProgramCounter(), kMain);
    std::vector<std::string> during(driver.Ide().StatusLines().begin() + before.size(),
                                    driver.Ide().StatusLines().end());
    const std::vector<std::string> expected =
        traceOn ? std::vector<std::string>{"Trace: Running ...", "", "Trace: Running ...", ""}
                : std::vector<std::string>{};
    EXPECT_EQ(during, expected);
    EXPECT_TRUE(driver.Boxes().empty());
    driver.Ide().EndSession();
  }
}

TEST(Reset, HaltResetsAndReadsPcAgain) {
  SimulatorProcess simulator;
  ASSERT_TRUE(simulator.Running());
  DriverSession driver;
  ASSERT_EQ(driver.OpenAndConnect(), 0);
  EXPECT_EQ(driver.Ide().Reset(), 0);
  uint32_t pc = 0;
  EXPECT_TRUE(driver.Ide().ReadRegister(AG_REG_PC, pc));
  driver.Ide().EndSession();
  EXPECT_TRUE(driver.Boxes().empty());
}

TEST(NoAdapter, HandOverReportsNoneAndConnectShowsStatus10) {
  TempFolder folder;
  // Points the virtual bus at a socket path in an empty folder, so no adapter answers the open.
  setenv("NV_VHID_SOCKET", (folder.Path() + "/nobody.sock").c_str(), 1);
  DriverSession driver;
  driver.Ide().OpenProject();
  // Both the hand-over and the connect answer 1; a single box appears, listing the product IDs
  // that were searched.
  EXPECT_EQ(driver.Ide().HandOver(), 1);
  EXPECT_EQ(driver.Ide().Connect(), 1);
  const auto boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "No Cortex-M SW Device Found\nopen adapter: no adapter found (products 0x7601, "
            "0x5700, 0x5701)");
  // Removes the variable so later tests in the same process do not inherit the dead socket path.
  unsetenv("NV_VHID_SOCKET");
}

}  // namespace
}  // namespace nvkit::e2e
