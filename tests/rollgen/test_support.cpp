/*
 * Implements the RollGen test helpers with POSIX calls and std::filesystem: scratch folders made
 * by mkdtemp and deleted recursively, whole-file reads and writes, recursive listings, polling for
 * a file, and running a child program with its output captured. RunProgram captures into a
 * ScratchFolder of its own, which is removed when it returns.
 */
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/file_text.h"
#include "platform/paths.h"

// The current environment, handed unchanged to every spawned program.
extern char** environ;

namespace nvkit::rollgen::test {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  std::string pattern = platform::TempFolder() + "/rollgen-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so pattern becomes the created folder's path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string DataFile(const std::string& relative) {
  return std::string(NVKIT_ROLLGEN_TEST_DATA) + "/" + relative;
}

std::optional<std::string> ReadBytes(const std::string& path) {
  return platform::ReadWholeFile(path);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Checked after writing, so either a failed open or a failed write throws.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void CopyFile(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

std::set<std::string> FilesUnder(const std::string& folder) {
  std::set<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
  }
  return files;
}

std::optional<std::string> WaitForFile(const std::string& path, int boundMs) {
  constexpr int kStepMs = 10;
  // Looks at 0, 10, 20 … up to boundMs. With boundMs 25 it looks three times and sleeps about 30
  // ms. A negative bound returns nullopt without looking.
  for (int waited = 0; waited <= boundMs; waited += kStepMs) {
    if (fs::exists(path)) return ReadBytes(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  }
  return std::nullopt;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workFolder) {
  const ScratchFolder captures;
  const std::string outPath = captures / "stdout";
  const std::string errPath = captures / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // words owns the strings argv points into and outlives the spawn call.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  ProgramResult result;
  pid_t child = 0;
  // posix_spawn does not search PATH, so program must be a path to the executable.
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  // Retried only while waitpid is interrupted by a signal.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal is reported as 128 plus the signal number, so SIGKILL gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Read after the child has exited. A capture that cannot be read becomes an empty string.
  result.out = ReadBytes(outPath).value_or("");
  result.err = ReadBytes(errPath).value_or("");
  return result;
}

void InstallStandInGenerator(const std::string& folder, const std::string& name) {
  const std::string target = folder + "/" + name;
  CopyFile(DataFile("stand_in_generator.sh"), target);
  // The owner gets read, write and execute, the group read and execute, others nothing.
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

}  // namespace nvkit::rollgen::test
