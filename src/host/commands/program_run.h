// A program run to its end, as a test runner needs it: the core runs, semihosting calls are
// carried out as it makes them, RTT channel 0 is printed as it fills, and the run ends with the
// program's exit code, at the time limit (124), on Ctrl-C (130), or when the core halts on
// anything else (2), the last three with the stop location.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "commands/program_output.h"
#include "commands/source_location.h"
#include "commands/stop_signals.h"
#include "ide/ide_session.h"
#include "rtt/rtt_poller.h"
#include "semihosting/confined_directory.h"

namespace nvkit::host {

inline constexpr int kExitTimedOut = 124;
inline constexpr int kExitInterrupted = 130;
inline constexpr int kExitStoppedElsewhere = 2;

struct ProgramRunSettings {
  std::optional<std::chrono::milliseconds> timeout;
  const semihosting::ConfinedDirectory* files = nullptr;  // null: host files off
  std::string commandLine;
  std::optional<rtt::PollerSettings> rtt;  // none: RTT not read
};

class ProgramRun {
 public:
  ProgramRun(IdeSession& session, const SourceLocator& locator, ProgramRunSettings settings);
  // Runs the halted core until the run ends; the exit status.
  int Run();

 private:
  // After the run call returned: nothing to go on with the run, or the status it ended with.
  std::optional<int> AfterHalt(semihosting::SemihostingCalls& calls, const StopSignals& stops);
  // The status of a run ended by Ctrl-C or its time limit; nothing when neither came.
  std::optional<int> StoppedBySignal(const StopSignals& stops);
  int Stopped(const std::string& why, int status);

  IdeSession& session_;
  const SourceLocator& locator_;
  ProgramRunSettings settings_;
  ProgramOutput output_;
};

}  // namespace nvkit::host
