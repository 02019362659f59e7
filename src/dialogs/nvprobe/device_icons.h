// The device list's three row icons: a device, the selected device, a device not debuggable.
#pragma once

#include <QIcon>

#include "setup/debug_page_rules.h"

namespace nvkit::dialogs {

QIcon DeviceIconOf(nvprobe::DeviceIcon icon);

}  // namespace nvkit::dialogs
