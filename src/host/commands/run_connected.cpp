/*
 * Runs one command's work on a connected driver session and turns failures into "nvdebug: ..."
 * lines on stderr with status 1. RunConnected loads the driver, checks the virtual bus and the
 * probe, and builds the session settings from the project file and the command-line options.
 * RunSession then checks the driver family, connects, runs the work and ends the session.
 * Afterwards the project file is written back with the user's own options text. RunWithRunOptions
 * wraps RunConnected with an options text for one run and restores the kept text in the project
 * afterwards.
 */
#include <fmt/format.h>

#include <regex>

#include "commands/attach_connect.h"
#include "commands/host_command.h"
#include "commands/probe_selection.h"
#include "ide/driver_record_box.h"
#include "platform/hid/virtual_bus_presence.h"

namespace nvkit::host {

// Always returns 1, so callers can return its result as their status.
int CommandFailed(const std::string& text) {
  fmt::print(stderr, "nvdebug: {}\n", text);
  return 1;
}

// Any answer other than "yes" or "no", the empty one included, leaves message boxes on their
// default button.
platform::ConsoleMessageBox::Policy AnswerPolicy(const std::string& answer) {
  if (answer == "yes") return platform::ConsoleMessageBox::Policy::AlwaysYes;
  if (answer == "no") return platform::ConsoleMessageBox::Policy::AlwaysNo;
  return platform::ConsoleMessageBox::Policy::DefaultButton;
}

namespace {

void PrintLine(std::string_view line) {
  fmt::print("{}", line);
  // Flushed after each line, so driver output keeps its order against stderr and reaches a pipe at
  // once.
  std::fflush(stdout);
}

// The option a refused connect points at: the trace word when the driver found no trace
// hardware, else the whole text.
std::string RefusedOption(const DriverRecordBox& boxes, const std::string& text) {
  // Matches "-TO" followed by hex digits, as in "-TO1F". It is only looked for when boxes.Said
  // reports "Trace".
  static const std::regex traceWord("-TO[0-9A-Fa-f]+");
  std::smatch word;
  if (boxes.Said("Trace") && std::regex_search(text, word, traceWord)) {
    return fmt::format("the trace option {} of the options \"{}\"", word.str(), text);
  }
  return fmt::format("the options \"{}\"", text);
}

// Where the options text of a refused connect came from, so the user knows what to change.
std::string OptionsOrigin(const HostOptions& options, const ProjectPlace& place,
                          const DriverRecordBox& boxes, const std::string& text) {
  // With no options text there is no clause, and the message ends at "connect failed".
  if (text.empty()) return {};
  if (options.options) return fmt::format(" with {} given by --options", RefusedOption(boxes, text));
  return fmt::format(
      " with {} kept in the project {} [{}]; 'nvdebug options show' shows them, 'nvdebug "
      "options set TEXT' changes them",
      RefusedOption(boxes, text), place.path, place.section);
}

int RunSession(IdeSession& session, const SessionWork& work,
               const std::function<std::string()>& origin, const std::string& target) {
  const uint32_t family = session.Family();
  // The family is checked before the project is opened or a connect is tried.
  if (family != AG_FAMILY_CORTEX_M && family != AG_FAMILY_8051) {
    return CommandFailed("the driver is neither a Cortex-M nor an 8051 driver");
  }
  session.OpenProject();
  session.HandOver();
  // If the connect fails, the session is still ended before returning.
  if (session.Connect() != 0) {
    session.EndSession();
    const std::string hint = OtherTargetHint(target);
    // A hint about another target replaces the options origin; `origin` is only evaluated here, on
    // failure.
    return CommandFailed("connect failed" + (hint.empty() ? origin() : "; " + hint));
  }
  int status = work(session);
  session.Pump();
  // Work that succeeded becomes a failure when the driver closed the connection; work that failed
  // keeps its own status.
  if (status == 0 && session.SessionClosedMessages() > 0) {
    status = CommandFailed("the driver closed the connection");
  }
  session.EndSession();
  return status;
}

}  // namespace

std::string DriverPathOf(const HostOptions& options) {
  if (options.driverPath.empty()) {
    // Target "8051" picks the NVPROBE51 driver; every other target picks NVPROBE.
    return DefaultDriverPath(options.target == "8051" ? "NVPROBE51" : "NVPROBE");
  }
  // A name with neither '/' nor '.' is a bare driver name resolved by DefaultDriverPath (for
  // example "NVPROBE51"). Names like "lib.so" or "./x" are used as given.
  const bool bareName = options.driverPath.find('/') == std::string::npos &&
                        options.driverPath.find('.') == std::string::npos;
  return bareName ? DefaultDriverPath(options.driverPath) : options.driverPath;
}

ProjectPlace ProjectPlaceOf(const HostOptions& options) {
  // The section comes from the resolved driver path, so each driver keeps its own section in the
  // same file.
  return ProjectPlace{options.projectPath.empty() ? DefaultProjectPath() : options.projectPath,
                      ProjectSection(DriverPathOf(options))};
}

std::string RunOptionsText(const HostOptions& options) {
  if (options.options) return *options.options;
  const ProjectPlace place = ProjectPlaceOf(options);
  return ReadProject(place.path, place.section).options;
}

int RunConnected(const HostOptions& options, const SessionWork& work) {
  DriverLibrary driver;
  const std::string driverPath = DriverPathOf(options);
  if (!driver.Load(driverPath)) return CommandFailed(driver.Error());
  if (const std::string problem = platform::hid::VirtualBusProblem(); !problem.empty()) {
    return CommandFailed(problem);
  }
  if (std::string error; !SelectProbe(options.probe, error)) return CommandFailed(error);

  const ProjectPlace place = ProjectPlaceOf(options);
  // The stored text is read before any override, so it can be written back after the run.
  const std::string keptOptions = ReadProject(place.path, place.section).options;
  SessionSettings settings;
  settings.driverPath = driverPath;
  settings.project = ReadProject(place.path, place.section);
  if (options.options) settings.project.options = *options.options;
  if (options.connect == "attach") {
    if (options.target == "8051") return CommandFailed("--connect attach is for Cortex-M targets");
    // Attach changes whichever options text is in effect, --options or the project's; an 8051
    // target is refused before that.
    settings.project.options = AttachOptionsText(settings.project.options);
  }

  DriverRecordBox boxes(AnswerPolicy(options.answer), options.verbose);
  IdeSession session(driver.Exports(), settings, boxes, PrintLine);
  const int status =
      RunSession(
          session, work,
          [&] { return OptionsOrigin(options, place, boxes, settings.project.options); },
          options.target);
  if (status != 0) {
    // The driver's record summary is printed only when the work or the connect failed.
    if (const std::string summary = RecordSummary(boxes.Records()); !summary.empty()) {
      CommandFailed(summary);
    }
  }
  // --options and the attach mode are for this run: the project keeps its own text, while a
  // change the driver made to it (a new clock) and the window positions are kept.
  ProjectTexts kept = session.KeptTexts();
  if (options.options || options.connect == "attach") kept.options = keptOptions;
  if (!WriteProject(place.path, kept, place.section)) {
    fmt::print(stderr, "nvdebug: cannot write the project file {}\n", place.path);
  }
  return status;
}

int RunWithRunOptions(const HostOptions& options, const RunOptionsMaker& make,
                      const RunOptionsWork& work) {
  const ProjectPlace place = ProjectPlaceOf(options);
  const std::string kept = ReadProject(place.path, place.section).options;
  // --options wins over the stored text as the base. A run where `make` yields nothing ends with
  // 1, and nothing is connected.
  const std::string base = options.options.value_or(kept);
  HostOptions run = options;
  run.projectPath = place.path;
  run.options = make(DriverPathOf(options), base);
  if (!run.options) return 1;
  const int status = RunConnected(run, [&](IdeSession& session) { return work(session, run); });
  // Re-read after RunConnected has written the project, so driver changes are kept; only the
  // options text is reset to the stored one.
  ProjectTexts after = ReadProject(place.path, place.section);
  after.options = kept;
  WriteProject(place.path, after, place.section);
  return status;
}

}  // namespace nvkit::host
