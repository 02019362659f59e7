/*
 * Starts nvdebug, or any program, with posix_spawnp, sending its standard output and error to
 * files in the temporary folder and, when asked, feeding its standard input through a pipe. Start
 * builds every run. FinishNvdebug closes that input, reaps the child and reads both files back.
 * StillRunning only peeks without reaping, so a bounded wait can still leave the exit status for
 * FinishNvdebug.
 */
#include "nvdebug_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace nvkit::e2e {

// A file that cannot be opened gives an empty buffer here, so the result is "".
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool WaitForText(const std::string& path, const std::string& text) {
  // Rereads the whole file every 10 ms until the text appears or 30 seconds pass.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadFile(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

namespace {

StartedNvdebug Start(const TempFolder& folder, const std::string& program,
                     std::vector<std::string> arguments, const std::string& tag, bool pipeInput) {
  // The tag goes into both file names, e.g. "-zero" gives out-zero.txt and err-zero.txt, so tagged
  // runs in one folder keep their own output.
  StartedNvdebug run{-1, folder.Path() + "/out" + tag + ".txt",
                     folder.Path() + "/err" + tag + ".txt"};
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  // argv points into the local strings, which must stay alive until the spawn returns.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeEnds[2] = {-1, -1};
  // With O_CLOEXEC only the end duplicated onto descriptor 0 reaches the child; if pipe2 fails,
  // input stays -1 and the child shares the test's standard input.
  if (pipeInput && pipe2(pipeEnds, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    run.input = pipeEnds[1];
  }
  posix_spawn_file_actions_addopen(&actions, 1, run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // A failed spawn leaves pid at -1, so FinishNvdebug skips waitpid and reports status -1.
  if (posix_spawnp(&run.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    run.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its read end, so the child sees end of input once the write end is closed.
  if (pipeEnds[0] >= 0) close(pipeEnds[0]);
  return run;
}

}  // namespace

StartedNvdebug StartNvdebug(const TempFolder& folder, std::vector<std::string> arguments,
                            const std::string& tag, bool pipeInput) {
  return Start(folder, NVDEBUG_PATH, std::move(arguments), tag, pipeInput);
}

StartedNvdebug StartProgram(const TempFolder& folder, const std::string& program,
                            std::vector<std::string> arguments, const std::string& tag) {
  return Start(folder, program, std::move(arguments), tag, false);
}

RunResult FinishNvdebug(const StartedNvdebug& run) {
  RunResult result;
  if (run.input >= 0) close(run.input);
  if (run.pid > 0) {
    int wstatus = 0;
    waitpid(run.pid, &wstatus, 0);
    // A child ended by a signal, such as the SIGKILL below, reports -1.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  result.out = ReadFile(run.outPath);
  result.err = ReadFile(run.errPath);
  return result;
}

RunResult FinishNvdebugWithin(const StartedNvdebug& run, std::chrono::seconds bound, bool& hung) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  hung = false;
  while (StillRunning(run)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      hung = true;
      kill(run.pid, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return FinishNvdebug(run);
}

bool StillRunning(const StartedNvdebug& run) {
  // Looks without reaping, so FinishNvdebug still gets the status.
  siginfo_t info{};
  // While the child runs, waitid with WNOHANG leaves si_pid at 0; a failing waitid counts as
  // ended.
  return run.pid > 0 &&
         waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

RunResult RunNvdebug(const TempFolder& folder, std::vector<std::string> arguments) {
  return FinishNvdebug(StartNvdebug(folder, std::move(arguments), ""));
}

}  // namespace nvkit::e2e
