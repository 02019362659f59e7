// The folder --semihosting-root names, opened once for a program's host files.
#pragma once

#include <optional>
#include <string>

#include "semihosting/confined_directory.h"

namespace nvkit::host {

// Opens `root` into `files`; leaves `files` empty when no folder was given (host files off).
// False, with the reason said on stderr, when the folder cannot be opened.
bool OpenSemihostingRoot(const std::string& root,
                         std::optional<semihosting::ConfinedDirectory>& files);

}  // namespace nvkit::host
