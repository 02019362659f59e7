// The nvdebug program against the simulator, as a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "platform/ini_profile.h"
#include "simulator_process.h"

extern char** environ;

namespace nvkit::e2e {
namespace {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

RunResult RunNvdebug(const TempFolder& folder, std::vector<std::string> arguments) {
  const std::string outPath = folder.Path() + "/out.txt";
  const std::string errPath = folder.Path() + "/err.txt";
  arguments.insert(arguments.begin(), NVDEBUG_PATH);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  RunResult result;
  pid_t pid = -1;
  if (posix_spawn(&pid, NVDEBUG_PATH, &actions, nullptr, argv.data(), environ) == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

class NvdebugProgram : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string project() const { return folder.Path() + "/project.ini"; }
};

TEST_F(NvdebugProgram, InfoPrintsAdapterTargetAndRegisters) {
  SimulatorProcess simulator({"--fw-major", "2", "--fw-minor", "0x0103", "--hw-version", "3"});
  ASSERT_TRUE(simulator.Running());
  const RunResult run = RunNvdebug(folder, {"--project", project(), "info"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Adapter hardware: V3\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Adapter firmware: V02.13\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ID code: 0x0BB11477\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("PC: 0x"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("xPSR: 0x01000000\n"), std::string::npos) << run.out;
}

TEST_F(NvdebugProgram, RefusedTargetFailsWithTheDriversStatusText) {
  SimulatorProcess simulator({"--idcode", "0x0B911477"});
  ASSERT_TRUE(simulator.Running());
  const RunResult run = RunNvdebug(folder, {"--project", project(), "info"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("No Cortex-M SW Device Found"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("ID code"), std::string::npos) << run.out;
}

TEST_F(NvdebugProgram, ResetReportsTheTargetReset) {
  SimulatorProcess simulator;
  ASSERT_TRUE(simulator.Running());
  const RunResult run = RunNvdebug(folder, {"--project", project(), "reset"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Target reset.\n"), std::string::npos) << run.out;
}

TEST_F(NvdebugProgram, ProjectKeepsTheOptionsBetweenRuns) {
  SimulatorProcess simulator;
  ASSERT_TRUE(simulator.Running());
  ASSERT_EQ(RunNvdebug(folder, {"--project", project(), "--options", "-S2 -FO1", "info"}).status,
            0);
  const std::string first = platform::IniReadString(project(), "NVPROBE", "Options", "");
  EXPECT_EQ(first.rfind("-U -O78 -S2 -C0 -N00", 0), 0u) << first;
  ASSERT_EQ(RunNvdebug(folder, {"--project", project(), "info"}).status, 0);
  EXPECT_EQ(platform::IniReadString(project(), "NVPROBE", "Options", ""), first);
  EXPECT_EQ(platform::IniReadString(project(), "NVPROBE", "DLGUARM", "").rfind("(105=", 0), 0u);
}

TEST_F(NvdebugProgram, NoAdapterFailsAndBadDriverPathIsReported) {
  setenv("NV_VHID_SOCKET", (folder.Path() + "/none.sock").c_str(), 1);
  const RunResult run = RunNvdebug(folder, {"--project", project(), "info"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("No Cortex-M SW Device Found"), std::string::npos) << run.err;
  const RunResult bad = RunNvdebug(folder, {"--driver", folder.Path() + "/missing.so", "info"});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("cannot load driver"), std::string::npos) << bad.err;
  unsetenv("NV_VHID_SOCKET");
}

TEST_F(NvdebugProgram, EveryCommandHasHelp) {
  for (const char* command : {"info", "reset"}) {
    const RunResult run = RunNvdebug(folder, {command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace nvkit::e2e
