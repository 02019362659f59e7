// The Cortex-M driver's settings record and its defaults.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct AgProjectRecord;

namespace nvkit::nvprobe {

// debugOptions bits.
enum DebugOption : uint32_t {
  kVerifyDownload = 0x0001,
  kCacheCode = 0x0002,
  kCacheMemory = 0x0004,
  kResetAfterConnect = 0x0008,
  kManualChain = 0x0010,
  kDownloadToFlash = 0x0020,
  kSwPort = 0x0040,
  kSwjSwitching = 0x0080,
  kResetMethodMask = 0x0300,
  kConnectModeMask = 0x0C00,
  kStopAfterBootloader = 0x1000,
};

// traceFlags bits used by the frame.
enum TraceFlag : uint32_t { kTraceEnable = 0x0001 };

// flashOptions bits.
enum FlashOption : uint32_t {
  kFlashErase = 0x01,
  kFlashProgram = 0x02,
  kFlashVerify = 0x04,
  kFlashResetAndRun = 0x08,
  kFlashEraseFullChip = 0x10,
};

inline constexpr std::size_t kMaxChainDevices = 8;
inline constexpr std::size_t kMaxAlgorithms = 10;
// Kept lengths (characters, without the terminating zero).
inline constexpr std::size_t kSerialNumberLength = 11;
inline constexpr std::size_t kDeviceNameLength = 29;
inline constexpr std::size_t kAlgoFileNameLength = 31;
inline constexpr std::size_t kAlgoDescriptionLength = 127;
inline constexpr std::size_t kAlgoPathLength = 263;

inline constexpr uint32_t kDefaultAlgoRamStart = 0x20000000;
inline constexpr uint16_t kDefaultAlgoRamSize = 0x2000;

struct ChainDevice {
  uint32_t idCode = 0;
  uint8_t irLength = 0;
  std::string name;
  bool debuggable = false;  // only chain detection would set it; not carried by the string
};

struct FlashAlgoEntry {
  std::string fileName;
  std::string description;
  uint16_t deviceType = 0;
  uint32_t start = 0;
  uint32_t size = 0;
  std::string path;
};

struct DriverOptions {
  // General.
  std::string serialNumber;
  uint32_t debugOptions = 0x4E;
  uint32_t maxClock = 0;
  int32_t selectedDevice = -1;
  std::string driverDirectory;  // not carried by the string
  uint32_t uncachedStart = 0x40000000;
  uint32_t uncachedEnd = 0x5FFFFFFF;

  // JTAG device chain.
  uint32_t deviceCount = 0;
  std::array<ChainDevice, kMaxChainDevices> devices{};

  // Trace.
  uint32_t traceFlags = 0x12;
  uint32_t coreClock = 10000000;
  uint8_t traceProtocol = 2;
  uint8_t traceWidthCode = 1;
  uint16_t swoPrescaler = 0x8007;
  uint8_t timestampPrescaler = 0;
  uint8_t pcSamplePrescaler = 0x1F;
  uint32_t itmEnable = 0xFFFFFFFF;
  uint32_t itmPrivilege = 8;

  // Flash download.
  uint32_t flashOptions = 7;
  uint32_t algoRamStart = kDefaultAlgoRamStart;
  uint16_t algoRamSize = kDefaultAlgoRamSize;
  uint16_t algoCount = 0;
  std::array<FlashAlgoEntry, kMaxAlgorithms> algorithms{};

  // Whether a debug-options bit is set.
  bool Has(uint32_t option) const { return (debugOptions & option) != 0; }
  bool SwPort() const { return Has(kSwPort); }
};

// The defaults, with the project's on-chip RAM taking over the algorithm RAM defaults when the
// project names one (start always; size only when below the default).
DriverOptions DefaultOptions(const AgProjectRecord* project);

}  // namespace nvkit::nvprobe
