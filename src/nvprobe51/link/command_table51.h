// The 8051 adapter's commands: one row per command with its code, its name in failure texts and
// the reply statuses that end its receive loop (the first is success).
#pragma once

#include <array>
#include <cstdint>

namespace nvkit::nvprobe51 {

inline constexpr uint8_t kStatusOk = 0x10;  // also "running" in a status reply
inline constexpr uint8_t kStatusHalted = 0x11;
inline constexpr uint8_t kStatusFailed = 0x80;
inline constexpr uint8_t kStatusResetFailed = 0x81;
inline constexpr uint8_t kStatusMemoryRefused = 0x8F;
inline constexpr uint8_t kNoStatus = 0x00;  // marks an unused end code

struct Command51 {
  uint16_t code;
  const char* name;
  uint8_t success;
  uint8_t failure;  // kNoStatus: only the success status ends the receive loop
  // The chip works before it answers (a chip erase takes seconds): the reply wait is the link's
  // long-running bound, not the ordinary reply time-out.
  bool longRunning = false;

  bool Ends(uint8_t status) const {
    return status == success || (failure != kNoStatus && status == failure);
  }
};

namespace command51 {
inline constexpr Command51 kConnect{0xB300, "Connect", kStatusOk, kStatusFailed};
inline constexpr Command51 kDisconnect{0xB500, "Disconnect", kStatusOk, kStatusFailed};
inline constexpr Command51 kReset{0xA500, "Reset", kStatusOk, kStatusResetFailed};
inline constexpr Command51 kRun{0xD300, "Run", kStatusOk, kStatusFailed};
inline constexpr Command51 kHalt{0xD500, "Halt", kStatusOk, kStatusFailed};
inline constexpr Command51 kStep{0xD700, "Step", kStatusOk, kStatusFailed};
inline constexpr Command51 kEraseChip{0xCB00, "Erase chip", kStatusOk, kStatusFailed, true};
inline constexpr Command51 kEraseCalibrated{0xCB01, "Erase with calibration", kStatusOk,
                                            kStatusFailed, true};
inline constexpr Command51 kSetBreakpoint{0xB700, "Set breakpoint", kStatusOk, kNoStatus};
inline constexpr Command51 kRemoveBreakpoint{0xB800, "Remove breakpoint", kStatusOk, kNoStatus};
inline constexpr Command51 kQueryStatus{0xB900, "Query status", kStatusOk, kStatusHalted};
inline constexpr Command51 kReadSfr{0xC100, "Read SFR", kStatusOk, kStatusMemoryRefused};
inline constexpr Command51 kReadData{0xC300, "Read data", kStatusOk, kStatusMemoryRefused};
inline constexpr Command51 kReadXdata{0xC500, "Read xdata", kStatusOk, kStatusMemoryRefused};
inline constexpr Command51 kReadCode{0xC700, "Read code", kStatusOk, kStatusMemoryRefused};
inline constexpr Command51 kReadBackCode{0xC700, "Read code", kStatusOk, kNoStatus};
inline constexpr Command51 kWriteSfr{0xC200, "Write SFR", kStatusOk, kNoStatus};
inline constexpr Command51 kWriteData{0xC400, "Write data", kStatusOk, kNoStatus};
inline constexpr Command51 kWriteXdata{0xC600, "Write xdata", kStatusOk, kNoStatus};
inline constexpr Command51 kProgramFlash{0xCA00, "Program flash", kStatusOk, kStatusFailed};
}  // namespace command51

// Report layout.
inline constexpr uint32_t kReportSize = 64;
using Report51 = std::array<uint8_t, kReportSize>;
inline constexpr uint8_t kPrefix0 = 0x1F;  // 0x1F73 = 8051, big-endian
inline constexpr uint8_t kPrefix1 = 0x73;
inline constexpr uint8_t kInfoPrefix0 = 0xDE;
inline constexpr uint8_t kInfoPrefix1 = 0xCE;
inline constexpr uint32_t kChunkSize = 56;   // data bytes one read or write report carries
inline constexpr uint32_t kChunkDataAt = 8;  // where they start
inline constexpr uint32_t kPayloadAt = 4;    // command-specific bytes
inline constexpr uint32_t kMaxPayloadBytes = 60;
inline constexpr uint16_t kRegisterBlockAddress = 0x0100;

// A zero-filled request: prefix and the big-endian command code.
inline Report51 Request51(uint16_t code) {
  Report51 report{};
  report[0] = kPrefix0;
  report[1] = kPrefix1;
  report[2] = static_cast<uint8_t>(code >> 8);
  report[3] = static_cast<uint8_t>(code);
  return report;
}

inline void PutBigEndian16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}
inline uint16_t BigEndian16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] << 8 | at[1]);
}
inline uint32_t BigEndian32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
         static_cast<uint32_t>(at[2]) << 8 | at[3];
}

}  // namespace nvkit::nvprobe51
