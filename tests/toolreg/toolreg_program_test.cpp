// The real ToolReg program, run as the installer would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "toolreg/installation.h"

namespace {

using nvkit::testing::Fixture;
using nvkit::testing::Installation;
using nvkit::testing::ReadBytes;

// exitStatus is -1 when the child did not exit normally, for example when it was killed by a
// signal.
struct ProgramResult {
  int exitStatus;
  std::string standardError;
};

// Runs ToolReg in `workingFolder` with NVKIT_REGISTRY set to `registry`, standard error captured.
ProgramResult RunProgram(const std::filesystem::path& workingFolder, const std::string& registry,
                         const std::vector<std::string>& arguments = {}) {
  // Standard error goes to a file in the working folder, which is read and then deleted.
  const std::string errorFile = (workingFolder / "stderr.txt").string();
  // The child gets only these variables, plus ASAN_OPTIONS when the test itself has it, so nothing
  // else from the test's environment reaches ToolReg.
  std::vector<std::string> environment{"NVKIT_REGISTRY=" + registry, "PATH=/usr/bin:/bin"};
  if (const char* asan = std::getenv("ASAN_OPTIONS")) {
    environment.push_back(std::string("ASAN_OPTIONS=") + asan);
  }
  // envp and argv point into environment and argumentStore, which stay alive until execve. They
  // are built before fork so the child needs no allocation.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = NVKIT_TOOLREG_PROGRAM;
  std::vector<std::string> argumentStore{program};
  argumentStore.insert(argumentStore.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argumentStore) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Any failure to redirect or change folder ends the child with 127 before ToolReg runs. _exit
    // skips the parent's exit handlers and stdio buffers copied by fork.
    if (error < 0 || dup2(error, STDERR_FILENO) < 0 || chdir(workingFolder.c_str()) != 0)
      _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    // execve returns only on failure.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // The error file is read even after a failed start, where it may be empty.
  ProgramResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(errorFile)};
  std::filesystem::remove(errorFile);
  return result;
}

TEST(ToolRegProgram, RegistersANewDriverSilently) {
  Installation installation;
  installation.RegisterMdk(installation.MdkPath());
  installation.WriteToolsIni(Fixture("new_registration.ini"));
  const ProgramResult result = RunProgram(installation.Root(), installation.RegistryFile());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(ReadBytes(installation.ToolsIni()), Fixture("new_registration.expected.ini"));
}

// Each problem must give status 1 and exactly one "ToolReg: " line. TOOLS.INI must be left
// byte-for-byte as it was, and must not be created when it was missing.
TEST(ToolRegProgram, ReportsProblemsOnStandardErrorWithANonZeroStatus) {
  struct Case {
    const char* fixture;  // nullptr: no TOOLS.INI
    const char* printed;
  } const cases[] = {
      {"key_would_come_first.ini", "ToolReg: Illegal INI content!\n"},
      {"no_cpu_list.ini", "ToolReg: Tools.ini content fail!\n"},
      {nullptr, "ToolReg: Can't find tools.ini in Keil folder!\n"},
  };
  for (const Case& c : cases) {
    Installation installation;
    installation.RegisterMdk(installation.MdkPath());
    const std::string before = c.fixture ? Fixture(c.fixture) : std::string();
    if (c.fixture) installation.WriteToolsIni(before);
    const ProgramResult result = RunProgram(installation.Root(), installation.RegistryFile());
    EXPECT_EQ(result.exitStatus, 1) << c.printed;
    EXPECT_EQ(result.standardError, c.printed);
    EXPECT_EQ(std::filesystem::exists(installation.ToolsIni()), c.fixture != nullptr);
    if (c.fixture) {
      EXPECT_EQ(ReadBytes(installation.ToolsIni()), before) << c.fixture;
    }
  }
}

// RunProgram changes into Root, so the bare "ARM" path resolves to Root's TOOLS.INI.
TEST(ToolRegProgram, MdkPathWithoutSeparatorMeansTheWorkingFolder) {
  Installation installation;
  installation.RegisterMdk("ARM");
  installation.WriteToolsIni(Fixture("single_entry_list.ini"));
  const ProgramResult result = RunProgram(installation.Root(), installation.RegistryFile());
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(ReadBytes(installation.ToolsIni()), Fixture("single_entry_list.expected.ini"));
}

// Without RegisterMdk no registry file exists.
TEST(ToolRegProgram, MissingMdkRegistrationIsASilentSuccess) {
  Installation installation;
  const ProgramResult result = RunProgram(installation.Root(), installation.RegistryFile());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
}

// --help succeeds. An unexpected argument fails, and its text appears in the error output.
TEST(ToolRegProgram, TakesNoArgumentsButHelp) {
  Installation installation;
  const ProgramResult help =
      RunProgram(installation.Root(), installation.RegistryFile(), {"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  const ProgramResult extra = RunProgram(installation.Root(), installation.RegistryFile(), {"x"});
  EXPECT_NE(extra.exitStatus, 0);
  EXPECT_NE(extra.standardError.find("x"), std::string::npos);
}

}  // namespace
