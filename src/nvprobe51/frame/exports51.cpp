// The driver's exports: thin calls into the module's driver. No lock of its own: exchanges are
// kept apart by the adapter's busy flag.
#include <nvkit/agdi.h>
#include <nvkit/nvprobe51_info.h>

#include <cstring>
#include <string>

#include "frame/dialog_pictures51.h"
#include "frame/driver51.h"
#include "frame/init_dispatch51.h"
#include "run/run_entry51.h"
#include "target/access_entry51.h"

// Makes each function marked with it visible outside the shared library.
#define NVPROBE51_EXPORT __attribute__((visibility("default")))

using nvkit::nvprobe51::TheDriver51;

namespace {

// Copies at most N-1 bytes and always writes the terminator: with N = 8, a 10-character text keeps
// its first 7 characters.
template <std::size_t N>
void CopyText(char (&destination)[N], const std::string& text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
}

}  // namespace

extern "C" {

// Each export hands its arguments unchanged to the module's driver from TheDriver51().
NVPROBE51_EXPORT int32_t AG_Init(uint32_t code, void* argument) {
  return nvkit::nvprobe51::DispatchInit(TheDriver51(), code, argument);
}

NVPROBE51_EXPORT uint32_t AG_MemAcc(uint32_t type, uint8_t* data, AgMemRange* range,
                                    uint32_t count) {
  return nvkit::nvprobe51::MemoryAccess(TheDriver51(), type, data, range, count);
}

NVPROBE51_EXPORT uint32_t AG_MemAtt(uint32_t type, uint32_t value, AgMemRange* range) {
  return nvkit::nvprobe51::MemoryAttributes(TheDriver51(), type, value, range);
}

NVPROBE51_EXPORT uint32_t AG_RegAcc(uint32_t type, uint32_t index, AgValue* value) {
  return nvkit::nvprobe51::RegisterAccess(TheDriver51(), type, index, value);
}

// The pointer argument is ignored; only the type reaches the driver.
NVPROBE51_EXPORT uint32_t AG_AllReg(uint32_t type, void*) {
  return nvkit::nvprobe51::AllRegisterAccess(TheDriver51(), type);
}

NVPROBE51_EXPORT uint32_t AG_BpInfo(uint32_t type, uint32_t* address) {
  return nvkit::nvprobe51::BreakpointInfo(TheDriver51(), type, address);
}

// The second argument is ignored.
NVPROBE51_EXPORT AgBreakpoint* AG_BreakFunc(uint32_t type, uint32_t, uint32_t* address,
                                            AgBreakpoint* bp) {
  return nvkit::nvprobe51::BreakFunction(TheDriver51(), type, address, bp);
}

NVPROBE51_EXPORT uint32_t AG_GoStep(uint32_t type, uint32_t count, uint32_t* address) {
  return nvkit::nvprobe51::GoStep(TheDriver51(), type, count, address);
}

NVPROBE51_EXPORT uint32_t AG_Serial(uint32_t type, uint32_t channel, const void* data,
                                    uint32_t value) {
  return nvkit::nvprobe51::Serial(TheDriver51(), type, channel, data, value);
}

NVPROBE51_EXPORT uint32_t AG_HistFunc(uint32_t type, int32_t index, int32_t direction) {
  return nvkit::nvprobe51::History(TheDriver51(), type, index, direction);
}

NVPROBE51_EXPORT uint32_t DllUv3Cap(uint32_t code, void* record) {
  return nvkit::nvprobe51::Capability(TheDriver51(), code, record);
}

NVPROBE51_EXPORT uint32_t EnumUv351(AgProjectRecord* record, uint32_t code) {
  return nvkit::nvprobe51::EnumerateProject(TheDriver51(), record, code);
}

// Answers 0 for a null pointer; otherwise the record is zeroed first so that fields not set stay
// zero, and it answers 1 only when the chip-table data holds a device name.
NVPROBE51_EXPORT uint32_t NVPROBE51_ChipInfo(Nvprobe51ChipInfo* info) {
  if (info == nullptr) return 0;
  nvkit::nvprobe51::Driver51& driver = TheDriver51();
  const nvkit::nvprobe51::AdapterInfo51 adapter = driver.Link().Info();
  const nvkit::nvprobe51::ChipTableData& table = driver.Link().ChipTable();
  *info = Nvprobe51ChipInfo{};
  info->chipId = adapter.chipId;
  info->firmwareMajor = adapter.firmwareMajor;
  info->firmwareMinor = adapter.firmwareMinor;
  info->hardwareVersion = adapter.hardwareVersion;
  CopyText(info->customerCode, adapter.customerCode);
  CopyText(info->deviceName, table.deviceName);
  CopyText(info->flashSize, table.flashSize);
  CopyText(info->tableVersion, table.tableVersion);
  return table.deviceName.empty() ? 0 : 1;
}

// The first argument is ignored.
NVPROBE51_EXPORT uint32_t NVPROBE51_SetupScreenshots(uint32_t, const AgSetupRecord* record,
                                                     const char* folder) {
  return nvkit::nvprobe51::DrawDialogs(TheDriver51(), record, folder);
}

}  // extern "C"
