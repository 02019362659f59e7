// Status codes of the driver and their texts.
#pragma once

#include <cstdint>

namespace nvkit::nvprobe {

enum StatusCode : uint32_t {
  kStatusNoError = 0,
  kStatusInternalError = 1,
  kStatusNoDebugUnit = 2,
  kStatusNoJtagDevices = 3,
  kStatusTooManyJtagDevices = 4,
  kStatusJtagCommunication = 5,
  kStatusJtagChain = 6,
  kStatusJtagRtck = 7,
  kStatusSwdCommunication = 8,
  kStatusNoCortexMInJtagChain = 9,
  kStatusNoCortexMSwDevice = 10,
  kStatusPowerUp = 11,
  kStatusInvalidRomTable = 12,
  kStatusCannotEnterDebug = 13,
  kStatusCannotAccessMemory = 14,
  kStatusNoTraceHardware = 15,
  kStatusTraceOnlyOnSw = 16,
  kStatusSwoClock = 17,
  kStatusTargetExecuting = 18,
};

// The code's text; "Unknown Error" for codes without one.
const char* StatusText(uint32_t code);

}  // namespace nvkit::nvprobe
