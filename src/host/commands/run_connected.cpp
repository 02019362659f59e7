#include <fmt/format.h>

#include "commands/host_command.h"

namespace nvkit::host {
namespace {

platform::ConsoleMessageBox::Policy AnswerPolicy(const std::string& answer) {
  if (answer == "yes") return platform::ConsoleMessageBox::Policy::AlwaysYes;
  if (answer == "no") return platform::ConsoleMessageBox::Policy::AlwaysNo;
  return platform::ConsoleMessageBox::Policy::DefaultButton;
}

void PrintLine(std::string_view line) {
  fmt::print("{}", line);
  std::fflush(stdout);
}

int Fail(const std::string& text) {
  fmt::print(stderr, "nvdebug: {}\n", text);
  return 1;
}

int RunSession(IdeSession& session, const SessionWork& work) {
  if (session.Family() != AG_FAMILY_CORTEX_M) return Fail("the driver is not a Cortex-M driver");
  session.OpenProject();
  session.HandOver();
  if (session.Connect() != 0) {
    session.EndSession();
    return Fail("connect failed");
  }
  int status = work(session);
  session.Pump();
  if (status == 0 && session.SessionClosedMessages() > 0) {
    status = Fail("the driver closed the connection");
  }
  session.EndSession();
  return status;
}

}  // namespace

int RunConnected(const HostOptions& options, const SessionWork& work) {
  DriverLibrary driver;
  const std::string driverPath =
      options.driverPath.empty() ? DefaultDriverPath() : options.driverPath;
  if (!driver.Load(driverPath)) return Fail(driver.Error());

  const std::string projectPath =
      options.projectPath.empty() ? DefaultProjectPath() : options.projectPath;
  SessionSettings settings;
  settings.driverPath = driverPath;
  const std::string section = ProjectSection(driverPath);
  settings.project = ReadProject(projectPath, section);
  if (options.options) settings.project.options = *options.options;

  platform::ConsoleMessageBox boxes(AnswerPolicy(options.answer));
  IdeSession session(driver.Exports(), settings, boxes, PrintLine);
  const int status = RunSession(session, work);
  if (!WriteProject(projectPath, session.KeptTexts(), section)) {
    fmt::print(stderr, "nvdebug: cannot write the project file {}\n", projectPath);
  }
  return status;
}

}  // namespace nvkit::host
