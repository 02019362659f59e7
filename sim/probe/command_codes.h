// The Cortex-M adapter command codes (16-bit little-endian in bytes 0-1 of a command report).
#pragma once

#include <cstdint>

namespace nvkit::sim::probe {

enum CommandCode : uint16_t {
  kIdentify = 0x0001,
  kReadRegValue = 0x0005,
  kMemoryRead = 0x0006,
  kStatusQuery = 0x000A,
  kRunCommand = 0x000D,
  kHaltReset = 0x8002,
  kConnect = 0x8003,
  kDisconnect = 0x8004,
  kWriteRegValue = 0x8005,
  kMemoryWrite = 0x8006,
  kBreakpointComparator = 0x8008,
  kGo = 0x800A,
  kStop = 0x800B,
  kSingleStep = 0x800C,
  kSetSwdClock = 0x800F,
  kRunningReset = 0x8010,
};

// Byte 2 of a memory transfer command.
enum TransferPhase : uint8_t {
  kTransStartAddr = 0,
  kTransData = 1,
  kTransEnd = 2,
  kTransCombined = 3,
};

constexpr uint8_t kStatusOk = 1;
constexpr uint8_t kStatusFailed = 0;

}  // namespace nvkit::sim::probe
