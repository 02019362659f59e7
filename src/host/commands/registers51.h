// What nvdebug shows of an 8051 target: its registers and its identification.
#pragma once

#include <cstdint>
#include <string>

#include "ide/ide_session.h"

namespace nvkit::host {

// "R0: 0x12" ... "A:", "B:", "PSW:", "SP:" (bytes), "DPTR: 0x1234", "PC: 0x0100".
int Print8051Registers(IdeSession& session);
// Writes one register `Print8051Registers` names (case-insensitive) and prints its line as read
// back; 1 with the reason when the name is unknown, the value does not fit, the driver refuses
// or the register does not take the value.
int Set8051Register(IdeSession& session, const std::string& name, uint32_t value);
// "Chip ID: 0x00005120", "Device: NVE5004", "Flash size: 16 KiB (0x4000 bytes)", the adapter's
// versions.
int Print8051Info(IdeSession& session);

}  // namespace nvkit::host
