// The driver's DWT event counters as its Event Counters window shows them.
#pragma once

#include "ide/ide_session.h"

namespace nvkit::host {

// One line per counter: its caption, then its value ("CPICNT:   1234"); a counter that is off
// shows its caption alone, as its empty field.
std::string EventCounterLines(
    const std::array<NvprobeEventCounter, NVPROBE_EVENT_COUNTERS>& fields);
// Prints them for a connected session (exit status; with trace off the fields are empty and a
// note on stderr says why).
int PrintEventCounters(IdeSession& session);

}  // namespace nvkit::host
