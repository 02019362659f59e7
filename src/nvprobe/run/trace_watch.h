// Trace watchpoints (AG_Init 0x0400 items 18 and 19) on the DWT comparators.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>

namespace nvkit::nvprobe {

class Driver;

// AG_WATCH_DONE, or AG_WATCH_REFUSED with the reason in the record's message.
int32_t DefineTraceWatch(Driver& driver, AgTraceWatch* watch);
int32_t RemoveTraceWatch(Driver& driver, AgTraceWatch* watch);

}  // namespace nvkit::nvprobe
