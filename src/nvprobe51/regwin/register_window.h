// The register window's display and change functions the IDE calls with its item records.
#pragma once

#include <nvkit/agdi.h>

namespace nvkit::nvprobe51 {

int32_t RegisterWindowDisplay(AgRegisterItem* item, uint32_t request);
int32_t RegisterWindowChange(AgRegisterItem* item, const AgValue* value);

}  // namespace nvkit::nvprobe51
