// The 8051 adapter's command codes.
#pragma once

#include <cstdint>

namespace nvkit::sim::probe51 {

enum CommandCode : uint16_t {
  kConnect = 0xB300,
  kDisconnect = 0xB500,
  kReset = 0xA500,
  kRun = 0xD300,
  kHalt = 0xD500,
  kStep = 0xD700,
  kEraseChip = 0xCB00,
  kEraseWithCalibration = 0xCB01,
  kSetBreakpoint = 0xB700,
  kRemoveBreakpoint = 0xB800,
  kQueryStatus = 0xB900,
  kReadSfr = 0xC100,
  kReadData = 0xC300,
  kReadXdata = 0xC500,
  kReadCode = 0xC700,
  kWriteSfr = 0xC200,  // at address 0x0100: the register block
  kWriteData = 0xC400,
  kWriteXdata = 0xC600,
  kProgramFlash = 0xCA00,
};

// The adapter-information exchange behind the 0xDE 0xCE prefix.
constexpr uint16_t kAdapterInfo = 0xF000;
constexpr uint16_t kAdapterInfoReply = 0xF010;
// Where Write SFR puts the register block instead of an SFR.
constexpr uint16_t kRegisterBlockAddress = 0x0100;

}  // namespace nvkit::sim::probe51
