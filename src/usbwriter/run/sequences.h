// The programming sequences a device runs once its firmware version is accepted: 1-7 for the
// 8-bit chip types (first generation, the option-page types and the second generation), 8 for
// the 32-bit types.
#pragma once

#include <array>
#include <cstdint>

#include "usbwriter/run/device_session.h"

namespace nvkit::usbwriter::run {

inline constexpr int kSequenceCount = 8;

// Runs sequence 1..8; true when the device was programmed and verified.
bool RunSequence(DeviceSession& session, int sequence);
bool RunWideSequence(DeviceSession& session, const std::array<uint8_t, 4>& optionBytes);
// The option-page update of sequences 5 and 6, after the main checksum matched.
bool UpdateOptionPage(DeviceSession& session, bool pageFromImage);

// Code-option byte 6 as the device reports it against the image's, under the X'tal mask; on a
// difference the user decides whether to go on.
bool XtalCheck(DeviceSession& session, const std::array<uint32_t, 2>& deviceWords);

}  // namespace nvkit::usbwriter::run
