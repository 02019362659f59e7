// GDB's stepi through `nvdebug gdbserver`, as a user sees it: nvsim with the USB timing model,
// the server and gdb-multiarch as children; GDB times its own stepi commands (three rounds),
// and the simulator's command log counts the adapter exchanges each one cost.
#pragma once

namespace nvkit::bench {

// Prints the figures; false when a program could not be started or GDB printed no figure.
// Without the USB timing model the figure is GDB's and the server's own time.
bool MeasureGdbStepi(bool usbTiming);

}  // namespace nvkit::bench
