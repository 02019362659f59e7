// One run of ToolReg: find the IDE's TOOLS.INI and register the driver in it.
#pragma once

namespace nvkit::toolreg {

// Exit status of a run.
enum RunStatus : int {
  kRunSucceeded = 0,        // registered, already registered, or no MDK installation found
  kRunReportedProblem = 1,  // a message box reported a problem
};

RunStatus RunToolReg();

}  // namespace nvkit::toolreg
