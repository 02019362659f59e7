// Pictures of the driver's dialogs for a host that documents or checks them: the setup sheet's
// pages as the IDE's texts give them and the modeless window.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>

#include "frame/driver51.h"

namespace nvkit::nvprobe51 {

inline constexpr const char* kModelessPictureName = "modeless51.png";

// Draws into `folder`: debug51.png, flash51.png and modeless51.png. 1 when every picture was
// written, else 0 after a box that says why.
uint32_t DrawDialogs(Driver51& driver, const AgSetupRecord* record, const char* folder);

}  // namespace nvkit::nvprobe51
