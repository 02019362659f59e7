/*
 * Finds the rolling-code generator executable for a word size and starts it detached.
 * StartDetached forks an intermediate process, which posix_spawns the program with its streams on
 * /dev/null and default signal settings. The intermediate writes posix_spawn's result into a
 * close-on-exec pipe and exits. The parent reads that result and reaps the intermediate, so the
 * program itself is never waited for here. Errors come back as message text, which is empty on
 * success.
 */
#include "rollgen/generator_launch.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/paths.h"

extern char** environ;

namespace nvkit::rollgen {

namespace {

constexpr std::string_view kEightBitTitle = "Norvane NVE500 MCU Rolling Code Generator";
constexpr std::string_view kThirtyTwoBitTitle = "Norvane 32-bit MCU Rolling Code Generator";
constexpr const char* kNullDevice = "/dev/null";

// posix_spawn settings: streams on /dev/null, no blocked or ignored signals inherited.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, kNullDevice, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, kNullDevice, O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, kNullDevice, O_WRONLY, 0);
    posix_spawnattr_init(&attributes_);
    sigset_t signals;
    sigemptyset(&signals);
    // The mask is set from the still-empty set before any signals are added, so the program starts
    // with nothing blocked while the four added signals get default handling.
    posix_spawnattr_setsigmask(&attributes_, &signals);
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGCHLD);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes_, &signals);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

bool ReadAll(int descriptor, void* buffer, std::size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t got = read(descriptor, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    // End of file before all the bytes arrive, as when the writer exits without writing, counts as
    // failure.
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void WaitFor(pid_t child) {
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The intermediate child spawns the program and exits, so the program is adopted by init and
// reaped there. Only async-signal-safe calls and posix_spawn happen in it; everything it needs
// was prepared before the fork.
[[noreturn]] void SpawnAndExit(const char* program, char* const* argv,
                               const SpawnSettings& settings, int reportTo) {
  pid_t started = 0;
  const int result =
      posix_spawn(&started, program, settings.Actions(), settings.Attributes(), argv, environ);
  const ssize_t written = write(reportTo, &result, sizeof result);
  // The exit status says only whether the report was written in full.
  _exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
}

}  // namespace

std::string_view GeneratorTitle(WordSize wordSize) {
  return wordSize == WordSize::EightBit ? kEightBitTitle : kThirtyTwoBitTitle;
}

std::optional<std::string> FindGenerator(std::string_view folder, WordSize wordSize) {
  const std::string bare = platform::JoinPath(folder, GeneratorTitle(wordSize));
  // The bare title is tried before the same name with .exe.
  for (const std::string& candidate : {bare, bare + ".exe"}) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::string StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into words, which must outlive both the fork and the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const SpawnSettings settings;

  int report[2];
  // Close-on-exec keeps both pipe ends out of the spawned program.
  if (pipe2(report, O_CLOEXEC) != 0) {
    return fmt::format("cannot start \"{}\": {}", program, std::strerror(errno));
  }
  const pid_t middle = fork();
  if (middle == 0) {
    close(report[0]);
    SpawnAndExit(program.c_str(), argv.data(), settings, report[1]);
  }
  // Saved before close can change errno; it is used only when fork failed.
  const int forkError = errno;
  // The parent must drop its write end before reading; otherwise the read would never see end of
  // file if the intermediate exited without reporting.
  close(report[1]);
  int spawnResult = 0;
  bool reported = false;
  if (middle > 0) {
    reported = ReadAll(report[0], &spawnResult, sizeof spawnResult);
    WaitFor(middle);
  }
  close(report[0]);
  if (middle < 0) return fmt::format("cannot start \"{}\": {}", program, std::strerror(forkError));
  if (!reported) return fmt::format("cannot start \"{}\": no report from the launcher", program);
  // spawnResult is posix_spawn's error number, such as for a missing or non-executable program.
  if (spawnResult != 0) {
    return fmt::format("cannot start \"{}\": {}", program, std::strerror(spawnResult));
  }
  return {};
}

}  // namespace nvkit::rollgen
