// Per chip type: boot mode, firmware version check against the chip type and the image, and
// the choice of sequence.
#pragma once

#include <optional>
#include <string_view>

#include "usbwriter/run/device_session.h"

namespace nvkit::usbwriter::run {

enum class VersionRule {
  kFull,         // the image's version equals the device's in all four bytes
  kFullOrEmpty,  // or the image's has zero low three bytes and the device's byte 3 is 0
  kTwoBytes,     // only the two low bytes must equal
};

struct DispatchRow {
  VersionRule rule;
  int sequenceForVariant0;  // by version byte 3 (8-bit types); 0: none
  int sequenceForVariant1;
  int emptyVersionSequence;
  std::string_view wrongChipMessage;
};

const DispatchRow& DispatchRowOf(int chipType);
// The sequence the device's version and the image's version select; nothing when the device's
// variant has none. `versionsAgree` tells a refused version from an unsupported one.
std::optional<int> SequenceFor(int chipType, uint32_t deviceVersion, uint32_t imageVersion,
                               bool& versionsAgree);

// Runs one device of the run's chip type; true when it was programmed and verified.
bool ProgramDevice(DeviceSession& session);

}  // namespace nvkit::usbwriter::run
