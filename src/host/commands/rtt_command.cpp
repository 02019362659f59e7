// nvdebug rtt: stream a running program's RTT up channels to standard output and standard input
// to down channel 0, attached (the program is neither reset nor halted) unless --connect says
// otherwise, until Ctrl-C or --duration.
#include <fmt/format.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <thread>

#include "commands/host_command.h"
#include "commands/program_output.h"
#include "commands/rtt_arguments.h"
#include "commands/session_semihosting.h"
#include "commands/stop_signals.h"

namespace nvkit::host {
namespace {

// Shared through a shared_ptr by the CLI option bindings and the callback that runs after parsing.
struct RttCommandArguments {
  std::string elf;
  int channel = -1;     // -1: every up channel
  double duration = 0;  // seconds; 0: until Ctrl-C
  RttArguments location;
};

// Standard input into down channel 0, on its own thread until the input ends or Stop().
class InputForwarder {
 public:
  // Members initialize in declaration order, so stopFd_ exists before thread_ starts Forward,
  // which reads it from the new thread.
  explicit InputForwarder(rtt::RttPoller& poller)
      : poller_(poller), stopFd_(eventfd(0, EFD_CLOEXEC)), thread_([this] { Forward(); }) {}
  // Writing 1 makes the eventfd readable, which ends ReadInputUnless's wait. join waits for
  // Forward to return before the descriptor is closed under it.
  ~InputForwarder() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
    thread_.join();
    close(stopFd_);
  }
  InputForwarder(const InputForwarder&) = delete;
  InputForwarder& operator=(const InputForwarder&) = delete;

 private:
  void Forward() {
    constexpr std::size_t kChunk = 256;
    // An empty result ends the loop: the input ended or the stop descriptor was signalled. Each
    // chunk holds at most 256 bytes.
    for (std::string bytes; !(bytes = ReadInputUnless(stopFd_, kChunk)).empty();) {
      poller_.Send(bytes);
    }
  }

  rtt::RttPoller& poller_;
  int stopFd_;
  std::thread thread_;
};

// Returns 1 when no settings can be made, when the poller reported a failure, or when no control
// block was found; else 0.
int Stream(IdeSession& session, const RttCommandArguments& arguments) {
  const auto settings = PollerSettingsOf(arguments.location, arguments.elf);
  if (!settings) {
    return CommandFailed(arguments.elf +
                         " has no symbol _SEGGER_RTT: the program has no RTT (or give "
                         "--rtt-scan START:SIZE)");
  }
  // Standard output carries the channels only; the driver's own lines go to standard error.
  session.SetOutputSink([](std::string_view line) { fmt::print(stderr, "{}", line); });
  SessionMemory memory(session);
  ProgramOutput output;
  bool failed = false;
  rtt::RttPoller poller(
      memory, *settings,
      [&](std::size_t channel, std::string_view bytes) {
        // The channel is cast only after the check for -1, so the comparison never sees a wrapped
        // value.
        if (arguments.channel >= 0 && channel != static_cast<std::size_t>(arguments.channel)) {
          return;
        }
        // The last argument is true only when every channel is shown, which is when the "[N] "
        // prefix is asked for.
        output.WriteChannel(channel, bytes, arguments.channel < 0);
      },
      [&](const std::string& reason) {
        // The poller has already said why it failed, so `failed` keeps the no-block message below
        // from being printed as well.
        failed = true;
        CommandFailed(reason);
      });
  std::optional<std::chrono::milliseconds> limit;
  if (arguments.duration > 0) {
    // Seconds become whole milliseconds, truncated: 2.5 gives 2500 ms and 0.0004 gives 0.
    limit = std::chrono::milliseconds(static_cast<int64_t>(arguments.duration * 1000));
  }
  {
    StopSignals stops(limit, [&poller] { poller.Stop(); });
    InputForwarder input(poller);
    poller.Run();
  }
  const std::optional<uint32_t> block = poller.BlockAddress();
  // A failed poll has already reported its reason; the no-block message is only for a run that
  // ended without finding one.
  if (!block && !failed) {
    return CommandFailed(
        "no RTT control block found: the program has none, has not set it up yet, or it lies "
        "outside the scanned RAM (give the program's ELF with --elf, or --rtt-scan START:SIZE)");
  }
  return failed ? 1 : 0;
}

}  // namespace

void AddRttCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "rtt",
      "Stream the running program's RTT up channels to standard output (channel 0 as it is, "
      "others after \"[N] \"; or only --channel N) and standard input to down channel 0, until "
      "Ctrl-C or --duration. Attaches without reset or halt unless --connect normal is given");
  auto arguments = std::make_shared<RttCommandArguments>();
  command->add_option("--elf", arguments->elf, "the program's ELF file: its _SEGGER_RTT symbol")
      ->check(CLI::ExistingFile);
  command->add_option("--channel", arguments->channel, "print only this up channel, unprefixed")
      ->check(CLI::Range(0, 31));
  command->add_option("--duration", arguments->duration, "stop after S seconds")
      ->check(CLI::PositiveNumber);
  AddRttLocationOptions(*command, arguments->location);
  command->callback([&options, arguments] {
    StopSignals::BlockInterrupt();
    HostOptions attached = options;
    // Attach is only the default: an explicit --connect, such as normal, is kept.
    if (attached.connect.empty()) attached.connect = "attach";
    throw CLI::RuntimeError(
        RunConnected(attached, [&](IdeSession& session) { return Stream(session, *arguments); }));
  });
}

}  // namespace nvkit::host
