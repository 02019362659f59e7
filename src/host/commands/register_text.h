// Register lines shared by the commands.
#pragma once

#include "ide/ide_session.h"

namespace nvkit::host {

// Prints "PC: 0x%08X" and "xPSR: 0x%08X"; 1 (with a message) when the driver refused a read.
int PrintPcAndXpsr(IdeSession& session);

}  // namespace nvkit::host
