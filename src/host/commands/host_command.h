// What every nvdebug command shares: the global options, and a debug session run around the
// command's own work (load the driver, open the project, hand over, connect; afterwards end the
// session and keep the project's texts).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ide/ide_session.h"

namespace CLI {
class App;
}

namespace nvkit::host {

struct HostOptions {
  std::string driverPath;              // empty: the target's driver beside nvdebug
  std::string target = "cortex-m";     // cortex-m (NVPROBE) or 8051 (NVPROBE51)
  std::string projectPath;             // empty: DefaultProjectPath()
  std::optional<std::string> options;  // replaces the project's options text for this run
  std::string answer = "default";      // how message boxes are answered: default, yes, no
  std::string probe;                   // serial of the NV-Probe to use; empty: the driver's choice
  std::string connect;  // normal (reset and halt), attach (leave it running), empty: the command's
  bool verbose = false;                // show the driver's own failure records as they come
};

// Says "nvdebug: TEXT" on standard error; the exit status of a failed command (1).
int CommandFailed(const std::string& text);

// The message-box answers --answer names.
platform::ConsoleMessageBox::Policy AnswerPolicy(const std::string& answer);

// The command's work on a connected session; returns the exit status.
using SessionWork = std::function<int(IdeSession& session)>;

// Runs `work` inside a connected session; the exit status (non-zero when the session could not
// be set up, the connect failed, the work failed or the driver closed the connection).
int RunConnected(const HostOptions& options, const SessionWork& work);

// The options text of one run, made from `base`: the text the project keeps for the driver at
// `driverPath`, or --options. Nothing when the run cannot go ahead (having said why).
using RunOptionsMaker = std::function<std::optional<std::string>(const std::string& driverPath,
                                                                 const std::string& base)>;
// A session's work, told the options the run uses.
using RunOptionsWork = std::function<int(IdeSession& session, const HostOptions& run)>;

// Runs `work` like RunConnected with the options `make` gives, for this run only: afterwards the
// project keeps the text it had (or --options). Exit status 1 when `make` gives nothing.
int RunWithRunOptions(const HostOptions& options, const RunOptionsMaker& make,
                      const RunOptionsWork& work);

// Each command adds its subcommand to the application.
void AddInfoCommand(CLI::App& app, const HostOptions& options);
void AddResetCommand(CLI::App& app, const HostOptions& options);
void AddReadCommand(CLI::App& app, const HostOptions& options);
void AddWriteCommand(CLI::App& app, const HostOptions& options);
void AddLoadCommand(CLI::App& app, const HostOptions& options);
void AddFlashCommand(CLI::App& app, const HostOptions& options);
void AddRegsCommand(CLI::App& app, const HostOptions& options);
void AddSetRegCommand(CLI::App& app, const HostOptions& options);
void AddRegwinCommand(CLI::App& app, const HostOptions& options);
void AddSetupCommand(CLI::App& app, const HostOptions& options);

// The project file and section that keep the driver's texts between runs.
struct ProjectPlace {
  std::string path;
  std::string section;
};
ProjectPlace ProjectPlaceOf(const HostOptions& options);
// The driver options text a run uses: --options, else the project's.
std::string RunOptionsText(const HostOptions& options);

// The driver file the options name: --driver as a path, a bare driver name (NVPROBE51) beside
// nvdebug, or the --target's driver.
std::string DriverPathOf(const HostOptions& options);
void AddMenuCommand(CLI::App& app, const HostOptions& options);
void AddClockCommand(CLI::App& app, const HostOptions& options);
// options show|set: the options text the project keeps.
void AddOptionsCommand(CLI::App& app, const HostOptions& options);
// session, go and step.
void AddSessionCommands(CLI::App& app, const HostOptions& options);
void AddGdbServerCommand(CLI::App& app, const HostOptions& options);
// run: flash, reset, run and stream the program's output; rtt: stream its RTT channels.
void AddRunCommand(CLI::App& app, const HostOptions& options);
void AddRttCommand(CLI::App& app, const HostOptions& options);

// list: the attached NV-Probes; doctor: what stops this user from reaching one over USB.
void AddListCommand(CLI::App& app);
void AddDoctorCommand(CLI::App& app);

// Prints the core registers as "NAME: 0xXXXXXXXX" lines; the exit status.
int PrintRegisters(IdeSession& session);

}  // namespace nvkit::host
