/*
 * Drives the core in a loop of run, halt and inspect. Each halt is either a semihosting call,
 * which is served before the core resumes, or the end of the run with a status. An optional RTT
 * poller runs on its own thread with its own SessionMemory and prints channel 0 through the shared
 * ProgramOutput. On Ctrl-C or at the time limit, the StopSignals callback wakes any waiting
 * console read and asks the driver to stop the core; AfterHalt then turns that halt into the
 * matching exit status.
 */
#include "commands/program_run.h"

#include <fmt/format.h>

#include <thread>

#include "commands/host_command.h"
#include "commands/session_semihosting.h"
#include "commands/stop_signals.h"

namespace nvkit::host {

ProgramRun::ProgramRun(IdeSession& session, const SourceLocator& locator,
                       ProgramRunSettings settings)
    : session_(session), locator_(locator), settings_(std::move(settings)) {}

int ProgramRun::Stopped(const std::string& why, int status) {
  fmt::print(stderr, "nvdebug: {}stopped at {}\n", why,
             LocationText(locator_, session_.ProgramCounter()));
  return status;
}

std::optional<int> ProgramRun::StoppedBySignal(const StopSignals& stops) {
  if (stops.Interrupted()) return Stopped("interrupted, ", kExitInterrupted);
  if (stops.TimedOut()) {
    // With a timeout of 1500 ms the message reads "no exit within 1.5 s, ".
    return Stopped(fmt::format("no exit within {:.3g} s, ",
                               std::chrono::duration<double>(*settings_.timeout).count()),
                   kExitTimedOut);
  }
  return std::nullopt;
}

std::optional<int> ProgramRun::AfterHalt(semihosting::SemihostingCalls& calls,
                                         const StopSignals& stops) {
  // A closed connection is checked before stop signals and before the PC is read.
  if (session_.SessionClosedMessages() > 0) {
    return CommandFailed("the driver closed the connection during the run");
  }
  // A halt caused by the stop callback is reported as interrupted or timed out, not as a halt
  // elsewhere, because signals are checked before the halt reason.
  if (auto stopped = StoppedBySignal(stops)) return stopped;
  const uint32_t pc = session_.ProgramCounter();
  if (!HaltedOnSemihostingCall(session_, pc)) {
    return Stopped("the core halted (breakpoint or fault), ", kExitStoppedElsewhere);
  }
  const auto result = ServeSemihostingCall(session_, calls, pc);
  if (!result) {
    return CommandFailed(fmt::format(
        "the semihosting call at 0x{:08X} could not be carried out: the driver refused the core "
        "registers",
        pc));
  }
  // A call that ended the program gives its exit code as the status, and Run's loop ends.
  if (result->exitCode) return result->exitCode;
  // A stop that came during the call (a console read waits for input) ends the run here: the
  // core is not resumed.
  return StoppedBySignal(stops);
}

int ProgramRun::Run() {
  SessionMemory memory(session_);
  semihosting::SemihostingCalls calls(memory, output_, settings_.files, settings_.commandLine);
  SessionMemory rttMemory(session_);
  std::optional<rtt::RttPoller> poller;
  std::thread rttThread;
  if (settings_.rtt) {
    poller.emplace(
        rttMemory, *settings_.rtt,
        [this](std::size_t channel, std::string_view bytes) {
          // Only channel 0 is printed, without a "[N] " prefix.
          if (channel == 0) output_.WriteChannel(0, bytes, false);
        },
        [](const std::string& reason) { CommandFailed(reason); });
    // The thread holds poller by reference; the join below happens before poller and rttMemory
    // leave scope.
    rttThread = std::thread([&poller] { poller->Run(); });
  }
  std::optional<int> status;
  {
    // Runs on Ctrl-C or at the time limit. Waking the input comes before the stop request, so a
    // semihosting read that is blocking the halt ends.
    StopSignals stops(settings_.timeout, [this] {
      output_.StopInput();
      session_.GoStep(AG_GO_STOP, 0, nullptr);
    });
    while (!status) {
      // Returns once the core halts; AfterHalt decides whether to go round again.
      session_.GoStep(AG_GO_RUN, 0, nullptr);
      status = AfterHalt(calls, stops);
    }
  }
  if (poller) {
    // The poller must leave its Run loop before its thread can be joined.
    poller->Stop();
    rttThread.join();
  }
  return *status;
}

}  // namespace nvkit::host
