// --connect attach: the driver connects to a running program without resetting or halting it
// (connect mode 3 in the debug options word), so it goes on running while nvdebug reads it.
#pragma once

#include <optional>
#include <string>

#include "ide/ide_session.h"

namespace nvkit::host {

// The options text with the attach connect mode set and reset-after-connect cleared; later
// options override earlier ones, so the word is appended.
std::string AttachOptionsText(const std::string& base);

// Whether the core is halted, from DHCSR (readable while it runs); nothing when it cannot be read.
std::optional<bool> CoreHalted(IdeSession& session);

// For commands that need a halted core (register access): true when it is halted; otherwise says
// why not, in the user's words, and gives false.
bool RequireHalted(IdeSession& session, const char* command);

}  // namespace nvkit::host
