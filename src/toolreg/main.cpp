// ToolReg: registers the NV-Probe debugger driver with the IDE's MDK installation.
#include <CLI/CLI.hpp>

#include "toolreg/toolreg_run.h"

int main(int argc, char** argv) {
  // The text is only the help; no options are declared, so any argument other than help is refused
  // by the parser.
  CLI::App app{
      "Registers the NV-Probe debugger driver (NVProbe\\NVPROBE.dll) in the IDE's TOOLS.INI.\n"
      "The MDK folder is the registry value HKEY_LOCAL_MACHINE\\SOFTWARE\\Keil\\Products\\MDK\\"
      " Path,\nread from the registry file named by NVKIT_REGISTRY (default\n"
      "$XDG_CONFIG_HOME/nvkit/registry.ini or ~/.config/nvkit/registry.ini); TOOLS.INI is the\n"
      "file beside the MDK folder. Problems are shown on standard error and give exit status 1;\n"
      "without an MDK registration there is nothing to do (exit status 0).",
      "ToolReg"};
  // On a parse error or a help request this macro returns from main with the parser's own exit
  // code.
  CLI11_PARSE(app, argc, argv);
  // RunStatus is an int-based enum, so it converts directly into the exit status 0 or 1.
  return nvkit::toolreg::RunToolReg();
}
