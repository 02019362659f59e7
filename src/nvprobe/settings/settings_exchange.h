// Settings exchange with the IDE: the project's options text and the setup dialogs.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>

namespace nvkit::nvprobe {

class Driver;

// EnumUvARM7 code 2: the project's options text becomes the settings record.
void TakeProjectOptions(Driver& driver, const AgProjectRecord* project);
// DllUv3Cap 1 and 110: 1 when the user accepted the settings sheet, else 0.
uint32_t RunSetupDialog(Driver& driver, AgSetupRecord* record, uint32_t code);
// The sheet DllUv3Cap `code` would show, drawn page by page (and the algorithm chooser), and the
// three trace windows as they would show now, into `folder`: 1 when every picture was written,
// else 0 after a box that says why.
uint32_t RenderSetupDialog(Driver& driver, const AgSetupRecord* record, uint32_t code,
                           const char* folder);

}  // namespace nvkit::nvprobe
