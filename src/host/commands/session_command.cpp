// nvdebug session / go / step: run control on one connection. The session reads commands from
// standard input or a script; go and step are the one-shot forms for scripts.
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "commands/command_input.h"
#include "commands/debug_session.h"
#include "commands/host_command.h"
#include "commands/number_argument.h"
#include "commands/symbol_files.h"
#include "platform/file_text.h"

namespace nvkit::host {
namespace {

struct RunArguments {
  std::string script;
  std::string elf;
  std::string symbols;    // ELF file or SDCC linker map
  double runTimeout = 0;  // seconds; 0 none
  std::string location;
  uint32_t steps = 1;
};

// Ctrl-C during a run asks the driver to stop from this thread, as the IDE does from its own;
// the run ends with a stop line and the session goes on.
class InterruptThread {
 public:
  explicit InterruptThread(DebugSession& session) : session_(session) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    thread_ = std::thread([this] { Watch(); });
  }
  ~InterruptThread() {
    done_ = true;
    thread_.join();
    pthread_sigmask(SIG_UNBLOCK, &set_, nullptr);
  }
  InterruptThread(const InterruptThread&) = delete;
  InterruptThread& operator=(const InterruptThread&) = delete;

 private:
  void Watch() {
    const timespec tick{0, 100'000'000};
    while (!done_) {
      if (sigtimedwait(&set_, nullptr, &tick) == SIGINT) session_.RequestStop();
    }
  }

  DebugSession& session_;
  sigset_t set_{};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

std::optional<SessionOptions> MakeOptions(const RunArguments& arguments) {
  SessionOptions options;
  if (const char* edge = std::getenv(kStopAtVariable); edge != nullptr) {
    options.stopAt = std::string_view(edge) == "begin" ? RunEdge::kBegin : RunEdge::kEnd;
  }
  if (arguments.runTimeout > 0) {
    options.runTimeout =
        std::chrono::milliseconds(static_cast<int64_t>(arguments.runTimeout * 1000.0));
  }
  const std::string& file = arguments.elf.empty() ? arguments.symbols : arguments.elf;
  if (!file.empty()) {
    std::string error;
    options.symbols = ReadSymbolFile(file, error);
    if (options.symbols.empty()) {
      fmt::print(stderr, "nvdebug: {}\n", error);
      return std::nullopt;
    }
  }
  return options;
}

// Input read on its own thread, so a `halt` typed during a run stops it. When the input ends
// during a run, the run goes on until it stops by itself or at --run-timeout: the user asked for
// it, and Ctrl-C still stops it.
int RunInput(DebugSession& debug, int fd) {
  CommandInput input(fd, [&debug](const std::string& line) { return debug.HaltDuringRun(line); });
  const int status = debug.RunScript([&input] { return input.Next(); });
  return input.SkippedLines() > 0 ? 1 : status;
}

int RunLines(DebugSession& debug, const std::string& lines) {
  std::istringstream input(lines);
  return debug.RunScript([&input]() -> std::optional<std::string> {
    std::string line;
    if (!std::getline(input, line)) return std::nullopt;
    return line;
  });
}

// Standard input is read as it comes; a script, like every input file, is a regular file read
// whole before the session starts.
// `lines`: the session's commands; nothing: standard input's.
int RunSession(const HostOptions& host, const RunArguments& arguments,
               std::optional<std::string> lines) {
  const auto options = MakeOptions(arguments);
  if (!options) return 1;
  if (!arguments.script.empty()) {
    platform::FileRead script = platform::ReadFileLimited(arguments.script);
    if (!script) {
      return CommandFailed(
          fmt::format("cannot read the script {}: {}", arguments.script, script.error));
    }
    lines = std::move(script.bytes);
  }
  return RunConnected(host, [&](IdeSession& session) {
    DebugSession debug(session, *options);
    InterruptThread interrupt(debug);
    return lines ? RunLines(debug, *lines) : RunInput(debug, STDIN_FILENO);
  });
}

void AddRunOptions(CLI::App* command, RunArguments& arguments) {
  CLI::Option* elf =
      command->add_option("--elf", arguments.elf, "ELF file whose symbols name locations")
          ->check(CLI::ExistingFile);
  command
      ->add_option("--symbols", arguments.symbols,
                   "ELF file or SDCC linker .map file whose symbols name locations")
      ->check(CLI::ExistingFile)
      ->excludes(elf);
  command
      ->add_option("--run-timeout", arguments.runTimeout,
                   "halt a run after this many seconds and say so")
      ->check(CLI::PositiveNumber);
}

}  // namespace

void AddSessionCommands(CLI::App& app, const HostOptions& options) {
  auto arguments = std::make_shared<RunArguments>();
  CLI::App* session = app.add_subcommand(
      "session",
      "Connect and run commands, one per line from standard input or --script, until quit: "
      "break LOC [COUNT], delete LOC|all, watch LOC [LEN] [read|write|access] [VALUE], go [LOC], "
      "step [N], halt, regs, read ADDR LEN, write ADDR HEX, reset, list, trace (event counters), "
      "menu [ENTRY] (the driver's menu; with ENTRY runs it, as nvdebug menu run)");
  session->add_option("--script", arguments->script, "read the commands from this file")
      ->check(CLI::ExistingFile);
  AddRunOptions(session, *arguments);
  session->callback([&options, arguments] {
    throw CLI::RuntimeError(RunSession(options, *arguments, std::nullopt));
  });

  CLI::App* go = app.add_subcommand(
      "go", "Connect, run the target until LOC (or a stop), print the stop line, disconnect");
  go->add_option("LOC", arguments->location, "run to this address or symbol");
  AddRunOptions(go, *arguments);
  go->callback([&options, arguments] {
    const std::string line = arguments->location.empty() ? "go" : "go " + arguments->location;
    throw CLI::RuntimeError(RunSession(options, *arguments, line));
  });

  CLI::App* step =
      app.add_subcommand("step", "Connect, step N instructions (one stop line each), disconnect");
  step->add_option("N", arguments->steps, "instructions to step (at least 1)");
  step->callback([&options, arguments] {
    if (arguments->steps == 0) throw CLI::RuntimeError(CommandFailed("N must be at least 1"));
    throw CLI::RuntimeError(
        RunSession(options, *arguments, fmt::format("step {}", arguments->steps)));
  });
}

}  // namespace nvkit::host
