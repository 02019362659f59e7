#include <fmt/format.h>

#include "commands/attach_connect.h"
#include "commands/host_command.h"
#include "commands/probe_selection.h"

namespace nvkit::host {

int CommandFailed(const std::string& text) {
  fmt::print(stderr, "nvdebug: {}\n", text);
  return 1;
}

platform::ConsoleMessageBox::Policy AnswerPolicy(const std::string& answer) {
  if (answer == "yes") return platform::ConsoleMessageBox::Policy::AlwaysYes;
  if (answer == "no") return platform::ConsoleMessageBox::Policy::AlwaysNo;
  return platform::ConsoleMessageBox::Policy::DefaultButton;
}

namespace {

void PrintLine(std::string_view line) {
  fmt::print("{}", line);
  std::fflush(stdout);
}

int RunSession(IdeSession& session, const SessionWork& work) {
  const uint32_t family = session.Family();
  if (family != AG_FAMILY_CORTEX_M && family != AG_FAMILY_8051) {
    return CommandFailed("the driver is neither a Cortex-M nor an 8051 driver");
  }
  session.OpenProject();
  session.HandOver();
  if (session.Connect() != 0) {
    session.EndSession();
    return CommandFailed("connect failed");
  }
  int status = work(session);
  session.Pump();
  if (status == 0 && session.SessionClosedMessages() > 0) {
    status = CommandFailed("the driver closed the connection");
  }
  session.EndSession();
  return status;
}

}  // namespace

std::string DriverPathOf(const HostOptions& options) {
  if (options.driverPath.empty()) {
    return DefaultDriverPath(options.target == "8051" ? "NVPROBE51" : "NVPROBE");
  }
  const bool bareName = options.driverPath.find('/') == std::string::npos &&
                        options.driverPath.find('.') == std::string::npos;
  return bareName ? DefaultDriverPath(options.driverPath) : options.driverPath;
}

int RunConnected(const HostOptions& options, const SessionWork& work) {
  DriverLibrary driver;
  if (std::string error; !SelectProbe(options.probe, error)) return CommandFailed(error);
  const std::string driverPath = DriverPathOf(options);
  if (!driver.Load(driverPath)) return CommandFailed(driver.Error());

  const std::string projectPath =
      options.projectPath.empty() ? DefaultProjectPath() : options.projectPath;
  SessionSettings settings;
  settings.driverPath = driverPath;
  const std::string section = ProjectSection(driverPath);
  settings.project = ReadProject(projectPath, section);
  if (options.options) settings.project.options = *options.options;
  const std::string keptOptions = settings.project.options;
  if (options.connect == "attach") {
    if (options.target == "8051") return CommandFailed("--connect attach is for Cortex-M targets");
    settings.project.options = AttachOptionsText(keptOptions);
  }

  platform::ConsoleMessageBox boxes(AnswerPolicy(options.answer));
  IdeSession session(driver.Exports(), settings, boxes, PrintLine);
  const int status = RunSession(session, work);
  ProjectTexts kept = session.KeptTexts();
  // The attach mode holds for this run only.
  if (options.connect == "attach") kept.options = keptOptions;
  if (!WriteProject(projectPath, kept, section)) {
    fmt::print(stderr, "nvdebug: cannot write the project file {}\n", projectPath);
  }
  return status;
}

int RunWithRunOptions(const HostOptions& options, const RunOptionsMaker& make,
                      const RunOptionsWork& work) {
  const std::string projectPath =
      options.projectPath.empty() ? DefaultProjectPath() : options.projectPath;
  const std::string driverPath = DriverPathOf(options);
  const std::string section = ProjectSection(driverPath);
  const std::string base = options.options.value_or(ReadProject(projectPath, section).options);
  HostOptions run = options;
  run.projectPath = projectPath;
  run.options = make(driverPath, base);
  if (!run.options) return 1;
  const int status = RunConnected(run, [&](IdeSession& session) { return work(session, run); });
  ProjectTexts after = ReadProject(projectPath, section);
  after.options = base;
  WriteProject(projectPath, after, section);
  return status;
}

}  // namespace nvkit::host
