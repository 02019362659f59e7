// nvdebug setup as a user and a documentation build run it: pictures of the sheet on the
// offscreen platform, and a clear refusal (project untouched) where no window can be shown.
#include <gtest/gtest.h>

#include <string>

#include "environment_override.h"
#include "nvdebug_run.h"
#include "platform/ini_profile.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

constexpr const char* kPngSignature = "\x89PNG\r\n\x1a\n";

class NvdebugSetup : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(simulator.Running()); }
  RunResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--project", project(), "--options", kOptions});
    return RunNvdebug(folder, arguments);
  }
  std::string project() const { return folder.Path() + "/project.ini"; }
  std::string KeptOptions() const {
    return platform::IniReadString(project(), "NVPROBE", "Options", "(none)");
  }
  std::string Picture(const std::string& name) const {
    return folder.Path() + "/pictures/" + name + ".png";
  }

  static constexpr const char* kOptions =
      "-U -O78 -S0 -C0 -TO18 -TC10000000 -FO7 -FD20000000 -FC2000 -FN1 -FF0NVM_SIM128 -FS00 "
      "-FL020000";
  TempFolder folder;
  SimulatorProcess simulator;
};

TEST_F(NvdebugSetup, ScreenshotsDrawEveryPageAndTheChooserWithoutChangingTheProject) {
  for (const char* page : {"debug", "flash"}) {
    const RunResult run =
        Run({"setup", "--page", page, "--screenshot", folder.Path() + "/pictures"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Pictures of the settings are in " + folder.Path() + "/pictures\n");
    for (const char* name : {"debug", "flash", "chooser"}) {
      const std::string bytes = ReadFile(Picture(name));
      EXPECT_GT(bytes.size(), 1000u) << name;
      EXPECT_EQ(bytes.substr(0, 8), kPngSignature) << name;
    }
  }
  // Drawing is not accepting: the project keeps no options.
  EXPECT_EQ(KeptOptions(), "(none)");
}

// A project that names no algorithm: the Flash Download page holds the one `nvdebug flash`
// would use, so accepting the sheet keeps it.
TEST_F(NvdebugSetup, WithoutAnAlgorithmThePageHoldsTheOneADownloadUses) {
  const WithVariable accept("NVKIT_DIALOG_ANSWER", "ok");
  const RunResult run =
      RunNvdebug(folder, {"--project", project(), "setup", "--page", "flash"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("-FN1 -FF0nvfc128 -FS00 -FL020000"), std::string::npos) << run.out;
  EXPECT_NE(KeptOptions().find("-FF0nvfc128"), std::string::npos) << KeptOptions();
}

TEST_F(NvdebugSetup, WithoutADisplayTheSheetIsRefusedWithAReason) {
  const WithoutDisplay noDisplay;
  const RunResult drawn = Run({"setup", "--screenshot", folder.Path() + "/pictures"});
  EXPECT_EQ(drawn.status, 1);
  EXPECT_NE(drawn.err.find("no display is available"), std::string::npos) << drawn.err;
  EXPECT_TRUE(ReadFile(Picture("debug")).empty());

  const RunResult shown = Run({"setup", "--page", "flash"});
  EXPECT_EQ(shown.status, 1);
  EXPECT_NE(shown.err.find("The settings cannot be shown: no display is available"),
            std::string::npos)
      << shown.err;
  EXPECT_NE(shown.err.find("the settings were not accepted; the project is unchanged"),
            std::string::npos)
      << shown.err;
  EXPECT_EQ(KeptOptions(), "(none)");
}

}  // namespace
}  // namespace nvkit::e2e
