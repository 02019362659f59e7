// The ARM semihosting operations (the number in R0 when the core halts on BKPT 0xAB) and the
// values programs pass with them.
#pragma once

#include <cstdint>

namespace nvkit::host::semihosting {

// BKPT 0xAB in Thumb: the halfword at the PC when a semihosting call stopped the core.
inline constexpr uint16_t kBkptSemihosting = 0xBEAB;

enum Operation : uint32_t {
  kSysOpen = 0x01,
  kSysClose = 0x02,
  kSysWriteC = 0x03,
  kSysWrite0 = 0x04,
  kSysWrite = 0x05,
  kSysRead = 0x06,
  kSysReadC = 0x07,
  kSysIsTty = 0x09,
  kSysSeek = 0x0A,
  kSysFlen = 0x0C,
  kSysRemove = 0x0E,
  kSysRename = 0x0F,
  kSysClock = 0x10,
  kSysTime = 0x11,
  kSysErrno = 0x13,
  kSysGetCmdline = 0x15,
  kSysHeapInfo = 0x16,
  kSysExit = 0x18,
  kSysExitExtended = 0x20,
};

// SYS_EXIT reasons: a normal end; anything else ends the program with status 1.
inline constexpr uint32_t kAdpStoppedApplicationExit = 0x20026;

// Errno values as the target's C library numbers them (newlib, the ARM C library): equal to
// Linux's for the file errors, apart from ENOSYS.
inline constexpr uint32_t kTargetEnosys = 88;

}  // namespace nvkit::host::semihosting
