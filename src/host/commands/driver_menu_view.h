// The driver's menu as the IDE offers it.
#pragma once

#include <nvkit/agdi.h>

#include <string>

#include "ide/ide_session.h"

namespace nvkit::host {

// One line per entry, submenu entries indented: the text, "enabled" when it has a command, and
// for an entry with a window its identifier and whether it was open.
std::string DriverMenuLines(const AgMenuEntry* menu);
// nvdebug's work on a connected session (exit status).
int PrintDriverMenu(IdeSession& session);

}  // namespace nvkit::host
