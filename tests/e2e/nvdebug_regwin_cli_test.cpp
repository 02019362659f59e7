// nvdebug's register window, menu and clock commands, and its project file, against the
// simulator, as a user runs them.
#include <gtest/gtest.h>

#include "environment_override.h"
#include "nvdebug_run.h"
#include "platform/file_text.h"
#include "platform/ini_profile.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

class NvdebugRegwin : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(simulator.Running()); }
  RunResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--project", project()});
    return RunNvdebug(folder, arguments);
  }
  std::string project() const { return folder.Path() + "/project.ini"; }
  bool Shows(const RunResult& run, const std::string& text) {
    return run.out.find(text) != std::string::npos;
  }

  TempFolder folder;
  std::string log = folder.Path() + "/commands.log";
  SimulatorProcess simulator{{"--log", log}};
};

TEST_F(NvdebugRegwin, ShowsEveryGroupAndItemAsTheDriverFormatsIt) {
  const RunResult run = Run({"regwin"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line :
       {"Core\n  R0          0x", "\n  R13 (SP)    0x", "\n  R15 (PC)    0x",
        "\n  xPSR        0x01000000\n    N           0       \n    Z           0       \n",
        "\n    T           1       \n    ISR         0   \nBanked\n  MSP         0x",
        "\nSystem\n  PRIMASK     0       \n  CONTROL     0x00\n",
        "\nInternal\n  Mode        Thread\n  Stack       MSP\n"}) {
    EXPECT_TRUE(Shows(run, line)) << line << "\n---\n" << run.out;
  }
}

// Each run connects with a halt-reset, so what an edit wrote is checked in the same run: the
// simulator's log shows the register write and the read after it (with the first register of
// each reply), and the printed line comes from that read.
TEST_F(NvdebugRegwin, EditsReachTheTargetAndMalformedOnesWriteNothing) {
  struct Case {
    std::vector<std::string> edit;
    int status;
    std::string printed;   // the edit's output
    std::string readBack;  // in the target's reply to the read after the write ("" no write)
  };
  const Case cases[] = {
      {{"R0", "0x1234ABCD"}, 0, "  R0          0x1234ABCD\n", "R0=0x1234ABCD"},
      {{"sp", "0x20000F00"}, 0, "  R13 (SP)    0x20000F00\n", "ReadRegValue"},
      {{"N", "1"}, 0, "    N           1       \n", "R16=0x81000000"},
      {{"CONTROL", "2"}, 0, "  CONTROL     0x02\n", "ReadRegValue"},
      {{"R5", "12zz"}, 1, "", ""},
      {{"R5", "1.5"}, 1, "", ""},
      {{"Mode", "1"}, 1, "", ""},
      {{"R99", "1"}, 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit[0] + " " + c.edit[1]);
    std::vector<std::string> arguments{"regwin", "set"};
    arguments.insert(arguments.end(), c.edit.begin(), c.edit.end());
    const std::size_t logged = ReadFile(log).size();
    const RunResult edit = Run(arguments);
    const std::string run = ReadFile(log).substr(logged);
    EXPECT_EQ(edit.status, c.status) << edit.err;
    EXPECT_EQ(edit.out, c.printed);
    if (c.status != 0) {
      EXPECT_NE(edit.err.find("nvdebug: "), std::string::npos);
    }
    const std::size_t write = run.find("WriteRegValue");
    if (c.readBack.empty()) {
      EXPECT_EQ(write, std::string::npos) << run;
    } else {
      ASSERT_NE(write, std::string::npos) << run;
      EXPECT_NE(run.find(c.readBack, write), std::string::npos) << run;
    }
  }
}

TEST_F(NvdebugRegwin, MenuListsTheDriversEntries) {
  const RunResult run = Run({"menu"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Debug Settings...   enabled\n"
            "_Trace\n"
            "  &Records          enabled  window 105 closed\n"
            "  &Exceptions       enabled  window 106 closed\n"
            "  &Counters         enabled  window 107 closed\n");
}

// The menu's entries run as the user's choice, on the platform that draws off screen: a trace
// window toggles open (by its path, with or without the marks), the settings sheet opens and,
// with nobody to answer it, is cancelled at once.
TEST_F(NvdebugRegwin, MenuRunRunsTheEntriesOffScreen) {
  const OffScreen offScreen;
  // The project keeps a window open for the next session, whose toggle closes it again.
  const std::pair<const char*, const char*> toggles[] = {
      {"_Trace/&Records", "  &Records          enabled  window 105 open\n"},
      {"trace/records", "  &Records          enabled  window 105 closed\n"},
      {"_Trace/&Exceptions", "  &Exceptions       enabled  window 106 open\n"},
      {"TRACE/Counters", "  &Counters         enabled  window 107 open\n"}};
  for (const auto& [path, line] : toggles) {
    const RunResult toggled = Run({"menu", "run", path});
    ASSERT_EQ(toggled.status, 0) << path << "\n" << toggled.err;
    EXPECT_TRUE(Shows(toggled, line)) << path << "\n" << toggled.out;
  }
  const RunResult settings = Run({"menu", "run", "Debug Settings..."});
  EXPECT_EQ(settings.status, 0) << settings.err;
  EXPECT_TRUE(Shows(settings, "Debug Settings...   enabled\n")) << settings.out;
}

TEST_F(NvdebugRegwin, MenuRunSaysWhatIsMissing) {
  const RunResult unknown = Run({"menu", "run", "Records"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("the driver's menu has no entry \"Records\"; it offers:\n"
                             "Debug Settings...   enabled\n_Trace\n"),
            std::string::npos)
      << unknown.err;
  const WithoutDisplay noDisplay;
  const RunResult blind = Run({"menu", "run", "Debug Settings..."});
  EXPECT_EQ(blind.status, 1);
  EXPECT_NE(blind.err.find("the menu entry \"Debug Settings...\" opens a window: no display is "
                           "available"),
            std::string::npos)
      << blind.err;
}

TEST_F(NvdebugRegwin, ClockIsSetThroughTheRegisterAndKeptInTheProject) {
  const RunResult set = Run({"clock", "48000000"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "CLOCK (CORE_CLK): 48000000 Hz\n");
  const std::string options = platform::IniReadString(project(), "NVPROBE", "Options", "");
  EXPECT_NE(options.find(" -TC48000000 "), std::string::npos) << options;
  const RunResult shown = Run({"clock"});
  EXPECT_EQ(shown.out, "CLOCK (CORE_CLK): 48000000 Hz\n");
  EXPECT_NE(Run({"clock", "fast"}).status, 0);
}

TEST_F(NvdebugRegwin, ProjectFileRoundTripsEveryByteItDoesNotChange) {
  // Written by a later nvdebug: keys and sections this one does not know, comments, CRLF ends.
  const std::string options =
      "-U -O78 -S2 -C0 -N00(\"ARM CoreSight SW-DP\") -D00(0BB11477) -L00(0) -TO18 -TC10000000 "
      "-TP21 -TDS8007 -TDT0 -TDC1F -TIEFFFFFFFF -TIP8 -FO7 -FD20000000 -FC2000 -FN0";
  const std::string text =
      "; nvdebug project\r\n[Editor]\r\nFont=Mono 10\r\n\r\n[NVPROBE]\r\nOptions=" + options +
      "\r\nFutureKey=kept as it is\r\nDLGUARM=(105=10,20,300,400,0)(106=-1,-1,-1,-1,0)"
      "(107=-1,-1,-1,-1,0)\r\n[NVPROBE51]\r\nOptions=-S1 -B0 -O0\r\n";
  ASSERT_TRUE(platform::ReplaceFileContents(project(), text));
  const RunResult run = Run({"info"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(project()), text);
}

// A window marked open is shown again (off screen here) and moves itself onto the screen.
TEST_F(NvdebugRegwin, BadWindowPositionsInTheProjectAreCorrected) {
  const OffScreen offScreen;
  struct Case {
    std::string stored;
    std::string kept;
  };
  const Case cases[] = {
      // Shown again: moved right onto the screen, the offscreen platform's 2-pixel frame too.
      {"(105=-100,10,200,110,1)(106=abc)", "(105=2,10,302,110,1)(106=-1,-1,-1,-1,0)"},
      // Not shown in the session: no screen to move it onto, kept as it was.
      {"(105=3000,2000,3400,2300,0)", "(105=3000,2000,3400,2300,0)(106=-1,-1,-1,-1,0)"},
      {std::string(20000, '7') + "(105=1,2,3,4,0)", "(105=-1,-1,-1,-1,0)(106=-1,-1,-1,-1,0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.substr(0, 40));
    ASSERT_TRUE(platform::IniWriteString(project(), "NVPROBE", "DLGUARM", c.stored));
    const RunResult run = Run({"info"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(platform::IniReadString(project(), "NVPROBE", "DLGUARM", "").rfind(c.kept, 0), 0u)
        << platform::IniReadString(project(), "NVPROBE", "DLGUARM", "");
  }
}

}  // namespace
}  // namespace nvkit::e2e
