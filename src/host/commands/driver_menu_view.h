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
// The command entry `path` names: its text as listed, with or without the marks '&' and '_',
// case ignored; an entry in a submenu as "SUBMENU/ENTRY" ("_Trace/&Records", "Trace/Records").
// Null when there is none.
const AgMenuEntry* FindMenuEntry(const AgMenuEntry* menu, const std::string& path);
// Runs the entry `path` names as the user's choice, then lists the menu (window states after
// it); 1 with the reason when there is no such entry, it is disabled or no window can be shown.
int RunMenuEntry(IdeSession& session, const std::string& path);

}  // namespace nvkit::host
