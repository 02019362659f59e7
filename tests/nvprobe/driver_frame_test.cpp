// The driver's frame and SW port over a scripted adapter: register transfers, refusals at
// connect, reporting, and the window-position text.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

#include "frame/driver.h"
#include "frame/init_dispatch.h"
#include "frame/status_codes.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"
#include "scripted_port.h"
#include "settings/window_positions.h"

namespace nvkit::nvprobe {
namespace {

using testing::ScriptedPort;

// Fixture for the driver tests. SetUp sends every message box into the scripted sink `boxes`, and
// TearDown puts back the sink that was there before, so each test can compare exactly the texts it
// caused.
class DriverFrame : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = platform::SetMessageBoxSink(&boxes); }
  void TearDown() override { platform::SetMessageBoxSink(previous_); }

  // Keeps only the text of each box, in the order shown, dropping caption and mode.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.Boxes()) texts.push_back(box.text);
    return texts;
  }

  platform::ScriptedMessageBox boxes;
  ScriptedPort port;
  // Members are built in declaration order, so `port` exists before `driver` is built on it;
  // moving `driver` above `port` would hand it an unbuilt port.
  Driver driver{port};

 private:
  // Null until SetUp stores the sink that TearDown must restore.
  platform::MessageBoxSink* previous_ = nullptr;
};

// Builds an identify reply of kReportSize zero bytes with the identification code in bytes 0 to 3.
// Connects accept 0x0BB11477 and refuse 0x12345678 with "is not a Cortex-M debug port".
std::vector<uint8_t> IdentifyReply(uint32_t idCode) {
  std::vector<uint8_t> reply(kReportSize, 0);
  PutU32(&reply[0], idCode);
  PutU16(&reply[10], 1);  // firmware major version
  return reply;
}

// Gives every register a distinct value so its slot in a sent report can be found: r[i] is 0x100 +
// i (R14 is 0x10E, R15 is 0x10F), and PRIMASK, BASEPRI, FAULTMASK and CONTROL are 1 to 4, so their
// byte order shows.
RgARMCM SampleCore() {
  RgARMCM core{};
  for (uint32_t i = 0; i < 16; ++i) core.r[i] = 0x100 + i;
  core.xpsr = 0x01000003;
  core.msp = 0x20001000;
  core.psp = 0x20000800;
  core.primask = 1;
  core.basepri = 2;
  core.faultmask = 3;
  core.control = 4;
  return core;
}

// Two status-1 replies let both reports through. Bytes 2 and 3 of each report are the first
// register index and the count. The low report starts at 0 with 15 words, so R14 sits at 4 + 14 *
// 4 = 60. The high report starts at 15 with 6 words: R15, xPSR, MSP, PSP, the system word with
// CONTROL first and PRIMASK last, and a final word at offset 24 that must be zero.
TEST_F(DriverFrame, SetArmRegsSendsTwoReportsWithTheSystemBytesReversed) {
  port.ReplyStatus(1);
  port.ReplyStatus(1);
  const RgARMCM core = SampleCore();
  ASSERT_EQ(driver.Ports().writeRegisters(driver, &core, nullptr, kMaskAllCore), 0);
  ASSERT_EQ(port.Sent().size(), 2u);
  const Report& low = port.Sent()[0];
  EXPECT_EQ(GetU16(&low[0]), 0x8005);
  EXPECT_EQ(low[2], 0);
  EXPECT_EQ(low[3], 15);
  EXPECT_EQ(GetU32(&low[4]), 0x100u);
  EXPECT_EQ(GetU32(&low[60]), 0x10Eu);
  const Report& high = port.Sent()[1];
  EXPECT_EQ(high[2], 15);
  EXPECT_EQ(high[3], 6);
  EXPECT_EQ(GetU32(&high[4]), 0x10Fu);
  EXPECT_EQ(GetU32(&high[8]), 0x01000003u);
  EXPECT_EQ(GetU32(&high[12]), 0x20001000u);
  EXPECT_EQ(GetU32(&high[16]), 0x20000800u);
  EXPECT_EQ((std::vector<uint8_t>{high[20], high[21], high[22], high[23]}),
            (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(GetU32(&high[24]), 0u);
}

// A status of 0 on the first report returns 1 and stops before the second report. One box names
// both the calling routine and the command code with the status.
TEST_F(DriverFrame, SetArmRegsStopsAfterARefusedFirstReport) {
  port.ReplyStatus(0);
  const RgARMCM core = SampleCore();
  EXPECT_EQ(driver.Ports().writeRegisters(driver, &core, nullptr, kMaskAllCore), 1);
  EXPECT_EQ(port.Sent().size(), 1u);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"SWD_SetARMRegs->WriteRegValue failed.\n"
                                                  "WriteRegValue (0x8005): adapter status 0\n"}));
}

// The low reply carries R0 to R15 at offsets 0 to 60, so r[15] reads 0x200 + 15 = 0x20F. The
// second request starts at index 16 and asks for 4 words. Its reply has xPSR, MSP and PSP at
// offsets 0, 4 and 8, and the system bytes at 12 to 15.
TEST_F(DriverFrame, GetArmRegsFillsTheCoreBlock) {
  std::vector<uint8_t> low(kReportSize);
  for (uint32_t i = 0; i < 16; ++i) PutU32(&low[4 * i], 0x200 + i);
  std::vector<uint8_t> high(kReportSize);
  PutU32(&high[0], 0x61000000);
  PutU32(&high[4], 0x20002000);
  PutU32(&high[8], 0x20001800);
  high[12] = 1;  // PRIMASK
  high[15] = 2;  // CONTROL
  port.Reply(low);
  port.Reply(high);
  RgARMCM core{};
  ASSERT_EQ(driver.Ports().readRegisters(driver, &core, nullptr, kMaskAllCore), 0);
  EXPECT_EQ(port.Sent()[1][2], 16);  // xPSR, MSP, PSP and the system word
  EXPECT_EQ(port.Sent()[1][3], 4);
  EXPECT_EQ(core.r[15], 0x20Fu);
  EXPECT_EQ(core.xpsr, 0x61000000u);
  EXPECT_EQ(core.psp, 0x20001800u);
  EXPECT_EQ(core.primask, 1);
  EXPECT_EQ(core.control, 2);
}

// With a debug state and a PC variable handed over, filling PC and xPSR sends one request from
// index 15 with 5 words. That request publishes the PC and sets the Thumb flag from xPSR bit 24.
// Bit 17 (MSP) is then already valid, so later fills send nothing. After Invalidate, a timed-out
// reply returns 1, marks the driver fatal and leaves error 1 pending.
TEST_F(DriverFrame, RegisterFillPublishesPcAndThumbAndFailureIsFatal) {
  AgDebugState state{};
  uint32_t pc = 0;
  driver.Session().debugState = &state;
  driver.Session().pcVariable = &pc;
  // PC and xPSR come in one read, with MSP, PSP and the system word.
  std::vector<uint8_t> pcOn(kReportSize);
  PutU32(&pcOn[0], 0x1234);
  PutU32(&pcOn[4], 0x01000000);
  PutU32(&pcOn[8], 0x20000F00);
  port.Reply(pcOn);
  ASSERT_EQ(FillRegisters(driver, kMaskPcXpsr), 0u);
  ASSERT_EQ(port.Sent().size(), 1u);
  EXPECT_EQ(port.Sent()[0][2], 15);
  EXPECT_EQ(port.Sent()[0][3], 5);
  EXPECT_EQ(pc, 0x1234u);
  EXPECT_NE(state.flags & AG_STATE_THUMB, 0u);
  EXPECT_EQ(FillRegisters(driver, kMaskPcXpsr), 0u) << "valid registers are not read again";
  EXPECT_EQ(FillRegisters(driver, 1ull << 17), 0u) << "MSP came with PC and xPSR";
  EXPECT_EQ(driver.Registers().core.msp, 0x20000F00u);
  EXPECT_EQ(port.Sent().size(), 1u);

  driver.Registers().Invalidate();
  port.ReplyTimeout();
  EXPECT_EQ(FillRegisters(driver, kMaskPcXpsr), 1u);
  EXPECT_TRUE(driver.Fatal());
  EXPECT_TRUE(driver.Session().errorPending);
  EXPECT_EQ(driver.Session().pendingError, 1u);
}

// What the driver does not implement fails, with its outputs zeroed, so no caller goes on with
// a value nobody read.
TEST_F(DriverFrame, NotImplementedOperationsShowTheirSignatureAndFail) {
  // The 0xDEADBEEF sentinel shows the output is overwritten with zero rather than left alone.
  // readD16 is given a null output and still only fails.
  uint32_t value = 0xDEADBEEF;
  EXPECT_EQ(JtagPortOperations().readDp(driver, 0, &value), 1);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(SwdPortOperations().readD16(driver, 0, nullptr), 1);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            "Todo: \nImplement Function: int JTAG_ReadDP (BYTE adr, DWORD *val)",
                            "Todo: \nImplement Function: int SWD_ReadD16 (DWORD adr, WORD *val)"}));
  // Bytes filled with 0xA5 show that a failed memory read zeroes the whole buffer.
  std::array<uint8_t, 8> bytes;
  bytes.fill(0xA5);
  uint32_t address = 0x20000000;
  EXPECT_EQ(JtagPortOperations().readMemory(driver, &address, bytes.data(), 8), 1);
  EXPECT_EQ(bytes, (std::array<uint8_t, 8>{}));
  RgARMCM core = SampleCore();
  EXPECT_EQ(JtagPortOperations().readRegisters(driver, &core, nullptr, kMaskAllCore), 1);
  EXPECT_EQ(core.r[15], 0u);
  uint32_t result = 7;
  EXPECT_EQ(JtagPortOperations().routineResult(driver, &result), 1);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(SwdPortOperations().verifyBlock(driver, 0, bytes.data(), 8), 1);
  boxes.Clear();
  uint8_t data[8] = {};
  // Counts of 6 and 8192 fail before any box or report.
  EXPECT_EQ(SwdPortOperations().readBlock(driver, 0, data, 6), 1);
  EXPECT_EQ(JtagPortOperations().writeBlock(driver, 0, data, 8192), 1);
  EXPECT_EQ(SwdPortOperations().writeBlock(driver, 0, data, 6), 1);
  EXPECT_TRUE(boxes.Boxes().empty()) << "count refusals show nothing";
  EXPECT_TRUE(port.Sent().empty());
}

// Each case clears the boxes first, so only its own message is compared. debugOptions 0x0E selects
// the JTAG port. A selected device of -1 gives the "no Cortex-M in the chain" text, and 0 gives
// the communication failure. The single queued status answers the disconnect that follows the
// failed connect.
TEST_F(DriverFrame, JtagConnectsAreRefusedWithTheirMessages) {
  struct Case {
    int32_t selectedDevice;
    std::string text;
  };
  const Case cases[] = {
      {-1,
       "Could not find an Cortex-M device in the JTAG chain!\nPlease check the JTAG cable and the "
       "connected devices."},
      {0, "JTAG Communication Failure"},
  };
  for (const Case& c : cases) {
    boxes.Clear();
    driver.Options().debugOptions = 0x0E;  // JTAG port
    driver.Options().selectedDevice = c.selectedDevice;
    port.ReplyStatus(1);  // the disconnect after the failed connect
    EXPECT_EQ(driver.Connect(), 1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.text});
  }
}

// With trace enabled the connect looks the trace units up through the ROM table; an adapter that
// refuses the first read fails the connect with the ROM table's status and what the adapter said.
TEST_F(DriverFrame, ConnectRunsItsSequenceAndFailsWhenTraceCannotFindTheUnits) {
  // The script answers, in order: identify, clock, connect, halt-reset, the register read, then a
  // refused status 0 for the read at 0xE000ED00, then the disconnect. The sent command codes
  // follow the same order, from 0x0001 to 0x8004. Byte 2 of the clock request carries maxClock 4.
  // Even after failing, the connect leaves one SW-DP device in the options, selects device 0 and
  // sets the session features to 0x341.
  port.present = {0x7601};
  port.Reply(IdentifyReply(0x0BB11477));
  for (int i = 0; i < 3; ++i) port.ReplyStatus(1);  // clock, connect, halt-reset
  std::vector<uint8_t> pcOn(kReportSize, 0);
  PutU32(&pcOn[0], 0x000000C0);  // PC
  PutU32(&pcOn[4], 0x01000000);  // xPSR, Thumb
  port.Reply(pcOn);              // PC, xPSR ...
  port.ReplyStatus(0);           // the CPUID read that starts the ROM table walk
  port.ReplyStatus(1);           // disconnect
  driver.Options().traceFlags |= kTraceEnable;
  driver.Options().maxClock = 4;
  EXPECT_EQ(driver.Connect(), 1);
  std::vector<uint16_t> codes;
  for (const Report& report : port.Sent()) codes.push_back(GetU16(report.data()));
  EXPECT_EQ(codes,
            (std::vector<uint16_t>{0x0001, 0x800F, 0x8003, 0x8002, 0x0005, 0x0006, 0x8004}));
  EXPECT_EQ(port.Sent()[1][2], 4);
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{
                "SWD_ReadARMMem->MemOpt_TransStartAddr failed.\nAddress 0xE000ED00: "
                "MemOpt_TransStartAddr (0x0006): adapter status 0\n",
                "Invalid ROM Table\nMemOpt_TransStartAddr (0x0006): adapter status 0"}));
  EXPECT_FALSE(driver.Trace().Exists()) << "released by the disconnect";
  EXPECT_EQ(driver.Options().deviceCount, 1u);
  EXPECT_EQ(driver.Options().devices[0].name, "ARM CoreSight SW-DP");
  EXPECT_EQ(driver.Options().selectedDevice, 0);
  EXPECT_EQ(driver.Session().features, 0x341u);
}

// Every way a connect can fail tells the user the status text and, on its own line, the command,
// its step and what came back.
TEST_F(DriverFrame, EveryConnectFailureNamesCommandAndStep) {
  // Each case gets its own port and driver, so no reply left over from one script reaches another.
  // The disconnect's status is queued after the script's replies, so it is consumed last. "No
  // adapter" lists the product codes searched, and an open failure passes its system text through
  // unchanged.
  struct Case {
    const char* name;
    void (*script)(ScriptedPort&);
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"no adapter",
       [](ScriptedPort&) {},
       {"No Cortex-M SW Device Found\nopen adapter: no adapter found (products 0x7601, 0x5700, "
        "0x5701)"}},
      {"adapter without permission",
       [](ScriptedPort& p) { p.openFailure = "cannot open /dev/hidraw3: Permission denied"; },
       {"No Cortex-M SW Device Found\nopen adapter: cannot open /dev/hidraw3: Permission denied"}},
      {"identify times out",
       [](ScriptedPort& p) {
         p.present = {0x7601};
         p.ReplyTimeout();
       },
       {"No Cortex-M SW Device Found\nidentify (0x0001): no reply within " +
        std::to_string(kReplyTimeoutMs) + " ms"}},
      {"not a Cortex-M",
       [](ScriptedPort& p) {
         p.present = {0x7601};
         p.Reply(IdentifyReply(0x12345678));
       },
       {"No Cortex-M SW Device Found\nidentify (0x0001): identification code 0x12345678 is not "
        "a Cortex-M debug port"}},
      {"clock refused",
       [](ScriptedPort& p) {
         p.present = {0x7601};
         p.Reply(IdentifyReply(0x0BB11477));
         p.ReplyStatus(0);
       },
       {"SWD Communication Failure\nset SWD clock (0x800F): adapter status 0"}},
      {"connect refused",
       [](ScriptedPort& p) {
         p.present = {0x7601};
         p.Reply(IdentifyReply(0x0BB11477));
         p.ReplyStatus(1);
         p.ReplyStatus(2);
       },
       {"SWD Communication Failure\nconnect (0x8003): adapter status 2"}},
      {"halt-reset times out",
       [](ScriptedPort& p) {
         p.present = {0x7601};
         p.Reply(IdentifyReply(0x0BB11477));
         p.ReplyStatus(1);
         p.ReplyStatus(1);
         p.ReplyTimeout();
       },
       {"SWD Communication Failure\nhalt-reset (0x8002): no reply within " +
        std::to_string(kReplyTimeoutMs) + " ms"}},
      {"registers refused",
       [](ScriptedPort& p) {
         p.present = {0x7601};
         p.Reply(IdentifyReply(0x0BB11477));
         for (int i = 0; i < 3; ++i) p.ReplyStatus(1);
         p.Reply(std::vector<uint8_t>(kReportSize, 0));
       },
       {"SWD_GetARMRegs->ReadRegValue failed.\nReadRegValue (0x0005): a reply of zeros only: the "
        "adapter refused the request (a halted core never shows PC and xPSR both 0)\n"}},
  };
  // The boxes are cleared after the fresh driver is built and scripted, so only what Connect and
  // CloseIfFatal show is compared.
  for (const Case& c : cases) {
    ScriptedPort failing;
    Driver fresh(failing);
    c.script(failing);
    failing.ReplyStatus(1);  // the one disconnect after the failed connect
    boxes.Clear();
    EXPECT_EQ(fresh.Connect(), 1) << c.name;
    // A fatal failure is closed by the entry point's exit rule, not a second time by connect.
    fresh.CloseIfFatal();
    EXPECT_EQ(BoxTexts(), c.boxes) << c.name;
  }
}

// Codes 0, 10 and 18 map to their texts, and code 19 maps to "Unknown Error".
TEST_F(DriverFrame, StatusTexts) {
  EXPECT_STREQ(StatusText(0), "No Error");
  EXPECT_STREQ(StatusText(10), "No Cortex-M SW Device Found");
  EXPECT_STREQ(StatusText(18), "Not possible while target is executing");
  EXPECT_STREQ(StatusText(19), "Unknown Error");
}

// The host window records each message posted to it. OutputLine sends the session's message number
// to the main window. wParam is AG_WPARAM_OUTPUT unless the debug state carries
// AG_STATE_DOWNLOAD_ONLY, and then it is AG_WPARAM_OUTPUT_DOWNLOAD.
TEST_F(DriverFrame, OutputLinesUseWParam6OnlyInDownloadOnlySessions) {
  std::vector<platform::WindowMessage> received;
  platform::HostWindow window([&](const platform::WindowMessage& m) {
    received.push_back(m);
    return intptr_t{0};
  });
  AgDebugState state{};
  driver.Session().mainWindow = window.Handle();
  driver.Session().messageNumber = 0x777;
  driver.Session().debugState = &state;
  driver.OutputLine("one\n");
  state.flags = AG_STATE_DOWNLOAD_ONLY;
  driver.OutputLine("two\n");
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].message, 0x777u);
  EXPECT_EQ(received[0].wParam, static_cast<uintptr_t>(AG_WPARAM_OUTPUT));
  EXPECT_EQ(received[1].wParam, static_cast<uintptr_t>(AG_WPARAM_OUTPUT_DOWNLOAD));
}

TEST_F(DriverFrame, MessageBoxesGoThroughTheNotificationFunction) {
  // Static, because the notify lambda has no captures, so it can become a plain function pointer
  // and still reach this vector.
  static std::vector<std::string> shown;
  shown.clear();
  // Returns 2 only for AG_MESSAGE_BOX_MODE, and ShowMessage hands that value back. Once a notify
  // function is set, nothing reaches the scripted sink.
  driver.Session().notify = [](uint32_t code, void* argument) -> intptr_t {
    if (code != AG_NOTIFY_MESSAGE_BOX) return 0;
    const auto* box = static_cast<const AgMessageBoxRequest*>(argument);
    shown.push_back(std::string(box->caption) + "|" + box->text);
    return box->mode == AG_MESSAGE_BOX_MODE ? 2 : 0;
  };
  EXPECT_EQ(driver.ShowMessage("text", "caption", 0x31), 2);
  // ShowStatus uses the caption "Debugger - Cortex-M Error" with the status text as the body.
  driver.ShowStatus(kStatusNoCortexMSwDevice);
  driver.SetFatal();
  driver.ShowStatus(kStatusNoCortexMSwDevice);  // nothing once the fatal flag is set
  EXPECT_EQ(shown, (std::vector<std::string>{"caption|text",
                                             "Debugger - Cortex-M Error|No Cortex-M SW Device "
                                             "Found"}));
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The handover group returns 0 for each request. It returns a menu whose entry 0 is "Debug
// Settings..." and entry 6 the end marker. It makes the session's extra record equal to the
// 0x5A-filled buffer. It takes the message number from the pointer argument itself. The
// unrecognised code 0x0500 also returns 0.
TEST_F(DriverFrame, HandOversKeepTheirValues) {
  AgMenuEntry* menu = nullptr;
  EXPECT_EQ(DispatchInit(driver, AG_GROUP_HANDOVER | AG_HANDOVER_MENU, &menu), 0);
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu[0].text, "Debug Settings...");
  EXPECT_EQ(menu[6].kind, AG_MENU_END);
  std::array<uint8_t, AG_EXTRA_RECORD_SIZE> extra;
  extra.fill(0x5A);
  EXPECT_EQ(DispatchInit(driver, AG_GROUP_HANDOVER | AG_HANDOVER_EXTRA_RECORD, extra.data()), 0);
  EXPECT_EQ(driver.Session().extraRecord, extra);
  EXPECT_EQ(DispatchInit(driver, AG_GROUP_HANDOVER | AG_HANDOVER_MESSAGE_NUMBER,
                         reinterpret_cast<void*>(uintptr_t{0x4321})),
            0);
  EXPECT_EQ(driver.Session().messageNumber, 0x4321u);
  EXPECT_EQ(DispatchInit(driver, 0x0500, nullptr), 0);
}

// A group is id=left,top,right,bottom,open. "(106=1,2)" has too few numbers, so parsing ends there
// and the well-formed 107 after it is dropped too.
TEST(WindowPositions, ParseStopsAtTheFirstBrokenGroup) {
  const auto positions = ParseWindowPositions("(105=10,20,300,400,1)(106=1,2)(107=1,2,3,4,1)");
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].id, 105);
  EXPECT_EQ(positions[0].bottom, 400);
  EXPECT_EQ(positions[0].open, 1);
}

// In the area 0,0,1000,800: left -50 moves right by 50 to 0..200, keeping width 200. Right 1100
// moves left 100 to 800..1000, and bottom 850 moves up 50 to 700..800. Left -1 is left untouched
// even with top -500.
TEST(WindowPositions, ClampMovesTheRectangleInsideKeepingItsSize) {
  const ScreenArea area{0, 0, 1000, 800};
  struct Case {
    WindowPosition in;
    WindowPosition out;
  };
  const Case cases[] = {
      {{105, -50, 10, 150, 110, 0}, {105, 0, 10, 200, 110, 0}},
      {{105, 900, 750, 1100, 850, 1}, {105, 800, 700, 1000, 800, 1}},
      {{105, -1, -500, 10, 10, 1}, {105, -1, -500, 10, 10, 1}},
  };
  for (const Case& c : cases) {
    const WindowPosition out = ClampToArea(c.in, area);
    EXPECT_EQ((std::array{out.left, out.top, out.right, out.bottom}),
              (std::array{c.out.left, c.out.top, c.out.right, c.out.bottom}));
  }
}

using Edges = std::array<int32_t, 4>;
// Takes only the four edges, so comparisons ignore the id and the open flag.
Edges EdgesOf(const WindowPosition& p) {
  return {p.left, p.top, p.right, p.bottom};
}

// In the area 100..1100 by 50..850: a width of 2000 exceeds the area's 1000, so it becomes
// 100..1100. Its height of 100 fits, and top 60 is already inside, so it stays 60..160. A fitting
// 300 by 200 rectangle at 0,0 is moved to 100,50..400,250.
TEST(WindowPositions, FitCutsARectangleLargerThanTheAreaToIt) {
  const ScreenArea area{100, 50, 1100, 850};
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // Wider than the area and right of it: cut to its width, at its left edge.
  EXPECT_EQ(EdgesOf(FitIntoArea({105, 2000, 60, 4000, 160, 0}, area)),
            (Edges{100, 60, 1100, 160}));
  // The whole 32-bit range becomes the area itself.
  EXPECT_EQ(EdgesOf(FitIntoArea({105, kMin, kMin, kMax, kMax, 0}, area)),
            (Edges{100, 50, 1100, 850}));
  // One that fits is only moved; left -1 means "no position".
  EXPECT_EQ(EdgesOf(FitIntoArea({105, 0, 0, 300, 200, 0}, area)), (Edges{100, 50, 400, 250}));
  EXPECT_EQ(EdgesOf(FitIntoArea({105, -1, 0, 5000, 5000, 0}, area)), (Edges{-1, 0, 5000, 5000}));
}

// The menu holds windows 105, 106 and 107. Each is written with -1 for all four edges and 0 for
// open.
TEST(WindowPositions, FormatWritesEveryWindowOfTheMenu) {
  EXPECT_EQ(FormatWindowPositions(DriverWindows().Menu()),
            "(105=-1,-1,-1,-1,0)(106=-1,-1,-1,-1,0)(107=-1,-1,-1,-1,0)");
}

}  // namespace
}  // namespace nvkit::nvprobe
