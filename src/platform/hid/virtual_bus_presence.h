// Whether the simulator that NV_VHID_SOCKET names is there, checked before a tool looks for
// devices: without it every tool would only report "no device found" and hide the real cause.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/access_doctor.h"

namespace nvkit::platform::hid {

// How long a program waits for a simulator that may still be creating its socket: 3 s, or one
// and a half times the reply wait NVKIT_REPLY_TIMEOUT_MS sets.
std::chrono::milliseconds SimulatorStartWait();

// Empty when NV_VHID_SOCKET is unset (real USB devices) or a simulator answers on it within
// `wait` (one started a moment ago may still be creating its socket). Otherwise the sentence that
// says so and what to do.
std::string VirtualBusProblem(std::chrono::milliseconds wait = SimulatorStartWait());

// The doctor's findings while NV_VHID_SOCKET is set, in place of the USB checks: whether a
// simulator serves the socket (and its pid) and how many devices of `vendorId` it has, named
// `what` ("NV-Probe"). Empty when NV_VHID_SOCKET is unset.
std::vector<DoctorFinding> ExamineVirtualBus(std::string_view what, uint16_t vendorId);

}  // namespace nvkit::platform::hid
