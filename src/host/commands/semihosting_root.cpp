/*
 * Opens the folder named by --semihosting-root for the program's host files, or leaves host files
 * off when none is named.
 */
#include "commands/semihosting_root.h"

#include "commands/host_command.h"

namespace nvkit::host {

bool OpenSemihostingRoot(const std::string& root,
                         std::optional<semihosting::ConfinedDirectory>& files) {
  if (root.empty()) return true;
  std::string error;
  files.emplace(root, error);
  if (files->Valid()) return true;
  // Reset so a folder that failed to open leaves `files` empty.
  files.reset();
  CommandFailed(error);
  return false;
}

}  // namespace nvkit::host
