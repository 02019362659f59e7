// What nvdebug shows of an 8051 target: its registers and its identification.
#pragma once

#include "ide/ide_session.h"

namespace nvkit::host {

// "R0: 0x12" ... "A:", "B:", "PSW:", "SP:" (bytes), "DPTR: 0x1234", "PC: 0x0100".
int Print8051Registers(IdeSession& session);
// "Chip ID: 0x00005120", "Device: NVE5004", "Flash size: 4000", the adapter's versions.
int Print8051Info(IdeSession& session);

}  // namespace nvkit::host
