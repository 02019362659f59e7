/*
 * Runs one registration. It finds TOOLS.INI from the MDK path, tries first to complete a
 * registration already in the file, and adds a new one only when none is found; any reported
 * problem becomes exit status 1.
 */
#include "toolreg/toolreg_run.h"

#include "platform/file_text.h"
#include "toolreg/mdk_location.h"
#include "toolreg/tools_ini_registrar.h"

namespace nvkit::toolreg {

RunStatus RunToolReg() {
  const auto mdkPath = ReadMdkPath();
  // No MDK installation: nothing to register with, and nothing wrong.
  if (!mdkPath) return kRunSucceeded;

  const std::string toolsIni = ToolsIniPathFor(*mdkPath);
  ToolsIniRegistrar registrar(toolsIni);
  // The file is read here only to test that it exists and can be read; the registrar reads it
  // again itself.
  if (!platform::ReadWholeFile(toolsIni)) {
    registrar.ReportProblem("Can't find tools.ini in Keil folder!");
  } else if (!registrar.UpdateExistingRegistration() && !registrar.AddNewRegistration()) {
    registrar.ReportProblem("Tools.ini content fail!");
  }
  return registrar.ProblemReported() ? kRunReportedProblem : kRunSucceeded;
}

}  // namespace nvkit::toolreg
