// nvdebug run FILE: flash the program (unchanged sectors skipped), reset, run it and print its
// output (semihosting, RTT channel 0) as it comes; exit with the program's exit code. The
// command a test runner calls for each firmware test.
#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "commands/debug_session.h"
#include "commands/flash_options_text.h"
#include "commands/host_command.h"
#include "commands/image_argument.h"
#include "commands/program_run.h"
#include "commands/rtt_arguments.h"
#include "commands/semihosting_root.h"
#include "commands/stop_signals.h"

namespace nvkit::host {
namespace {

struct ProgramRunArguments {
  ImageArgument image;
  double timeout = 0;  // seconds; 0: none
  std::string semihostingRoot;
  std::string commandLine;
  bool noRtt = false;
  RttArguments rtt;
};

// Flashes with the driver's lines on standard error: standard output carries the program's own.
bool Flash(IdeSession& session, const image::Image& program) {
  // Holds the driver's most recent line so a failed flash can quote it.
  std::string last;
  session.SetDownloadRanges(DownloadRangesOf(program));
  const auto toStderr = [&last](std::string_view line) {
    // A line without a trailing newline gets one, so each driver line stands alone on stderr.
    fmt::print(stderr, "{}{}", line, line.ends_with('\n') ? "" : "\n");
    last = line;
  };
  session.SetOutputSink(toStderr);
  const int32_t result = session.FlashDownload();
  // After the download the sink prints driver lines to stderr as they come, with no newline added.
  session.SetOutputSink([](std::string_view line) { fmt::print(stderr, "{}", line); });
  // Success needs both a zero result and no session-closed message from the driver.
  if (result == 0 && session.SessionClosedMessages() == 0) return true;
  if (last.empty()) last = "the driver reported a failure";
  while (!last.empty() && last.back() == '\n') last.pop_back();
  CommandFailed("flash failed: " + last);
  return false;
}

// Flash, reset, then run, in that order. A failed flash has already printed its reason, so it
// returns 1 directly.
int FlashAndRun(IdeSession& session, const image::Image& program,
                const ProgramRunArguments& arguments, const semihosting::ConfinedDirectory* files) {
  if (!Flash(session, program)) return 1;
  if (session.Reset() != 0) return CommandFailed("the reset after flashing failed");
  // A program named by its ELF file names its functions, lines and RTT block; others do not.
  const std::string elf = arguments.image.address.empty() ? arguments.image.file : "";
  ProgramRunSettings settings;
  if (arguments.timeout > 0) {
    settings.timeout = std::chrono::milliseconds(static_cast<int64_t>(arguments.timeout * 1000));
  }
  settings.files = files;
  settings.commandLine = arguments.commandLine;
  // --no-rtt leaves settings.rtt unset. It also ends up empty when the ELF lacks _SEGGER_RTT and
  // no --rtt-scan was given.
  if (!arguments.noRtt) settings.rtt = PollerSettingsOf(arguments.rtt, elf);
  const SourceLocator locator(elf);
  return ProgramRun(session, locator, settings).Run();
}

int RunProgram(const HostOptions& options, const ProgramRunArguments& arguments) {
  StopSignals::BlockInterrupt();
  // Both refusals come before the image is read or the driver is loaded.
  if (options.target == "8051") return CommandFailed("run is for Cortex-M targets");
  if (options.connect == "attach") return CommandFailed("run flashes and resets: not attached");
  const std::optional<image::Image> program = ReadImageArgument(arguments.image);
  if (!program) return 1;
  std::optional<semihosting::ConfinedDirectory> files;
  // `files` stays empty when no root was given, which turns host files off.
  if (!OpenSemihostingRoot(arguments.semihostingRoot, files)) return 1;
  FlashChoices choices;
  // These choices go to FlashRunOptions, which builds the options text for this run only;
  // RunWithRunOptions puts the project's own text back afterwards.
  choices.erase = "sectors";
  choices.skipUnchanged = true;
  return RunWithRunOptions(
      options,
      [&](const std::string&, const std::string& base) { return FlashRunOptions(base, choices); },
      [&](IdeSession& session, const HostOptions&) {
        // A null pointer means host files are off. The optional lives in this frame for the whole
        // run, so the pointer stays valid.
        return FlashAndRun(session, *program, arguments, files ? &*files : nullptr);
      });
}

}  // namespace

void AddRunCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "run",
      "Flash FILE (unchanged sectors skipped), reset, run it and print its semihosting and RTT "
      "channel 0 output as it comes. Exits with the program's exit code (semihosting exit); "
      "124 at --timeout, 130 on Ctrl-C, 2 when the core halts on a breakpoint or fault (each "
      "with the stop location on stderr), 1 when nvdebug itself failed");
  auto arguments = std::make_shared<ProgramRunArguments>();
  AddImageArgument(*command, arguments->image);
  command->add_option("--timeout", arguments->timeout, "halt the program after S seconds (124)")
      ->check(CLI::PositiveNumber);
  command
      ->add_option("--semihosting-root", arguments->semihostingRoot,
                   "let the program open, remove and rename host files below DIR (and only "
                   "there) [host files are off]")
      ->check(CLI::ExistingDirectory);
  command->add_option("--args", arguments->commandLine,
                      "the command line the program gets from SYS_GET_CMDLINE");
  command->add_flag("--no-rtt", arguments->noRtt, "do not look for RTT channels");
  AddRttLocationOptions(*command, arguments->rtt);
  // The thrown status becomes the process exit code, which is the program's own exit code or one
  // of the codes listed above.
  command->callback(
      [&options, arguments] { throw CLI::RuntimeError(RunProgram(options, *arguments)); });
}

}  // namespace nvkit::host
