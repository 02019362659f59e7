// What to tell the user when the search found no chip: a simulator socket named in the
// environment that nobody serves is the likelier cause than a missing chip.
#pragma once

#include <cstdio>
#include <string>

namespace nvkit::usbwriter::cli {

// A line naming the socket when NV_VHID_SOCKET is set and no simulator listens there; empty
// otherwise.
std::string NoDeviceHint();
// The hint as a line of `out`, when there is one.
void PrintNoDeviceHint(std::FILE* out);

}  // namespace nvkit::usbwriter::cli
