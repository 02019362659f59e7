// The driver's layers with the module's own adapter port (NvxHidCtrlLib) against a simulated
// NV-Probe and Cortex-M0 on a virtual HID bus in this process: the test reaches the driver's
// state, the target's memory and registers behind the adapter, the bus's fault injection, and
// a record of every command the adapter received.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "frame/driver.h"
#include "link/nvx_adapter_port.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"
#include "recording_device.h"
#include "sim/cortexm/cortexm_target.h"
#include "sim/vhid/bus_server.h"

namespace nvkit::e2e {

struct SimulatorSetup {
  uint16_t firmwareMajor = 2;  // 2: combined block transfers; 1: three-step
  std::string options;         // the driver's options text ("" for the defaults)
  bool usbTiming = false;
  uint32_t debugStateFlags = 0;
  // What the adapter's identify reply carries.
  uint16_t firmwareMinor = 0;
  uint8_t hardwareVersion = 1;
  uint32_t idCode = 0x0BB11477;
  bool traceUnits = false;  // the target has an ITM and a TPIU
  sim::FlashTiming flashTiming{};
  uint32_t wornSector = sim::kNoWornSector;
  bool writesBesideRoutine = true;  // the adapter takes block writes while a routine runs
};

// One fault of each kind the bus injects, on the report it hurts most: the request lost,
// refused or the device going deaf or away on it, the reply corrupted or late past the
// driver's reply time-out.
struct BusFault {
  const char* name;
  sim::ReportKind kind;
  sim::FaultAction action;
  uint32_t delayMs = 0;
};
std::vector<BusFault> BusFaults();
void PrintTo(const BusFault& fault, std::ostream* out);
// Test names of a table of phases (each with a `name`) by bus faults: "<phase>_<fault>".
template <typename Phase>
std::string PhaseFaultName(const ::testing::TestParamInfo<std::tuple<Phase, BusFault>>& test) {
  return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
}

// A record AG_Serial sent to the main window: the serial window it is for (wParam 3 or 4) and the
// record's words as they were during the call.
struct SerialMessage {
  uintptr_t window;
  AgSerialRecord record;
};

inline constexpr uint32_t kRamBase = 0x20000000;
inline constexpr uint32_t kRamSize = 16 * 1024;

class DriverOnSimulator {
 public:
  explicit DriverOnSimulator(const SimulatorSetup& setup = {});
  ~DriverOnSimulator();
  DriverOnSimulator(const DriverOnSimulator&) = delete;
  DriverOnSimulator& operator=(const DriverOnSimulator&) = delete;

  // AG_Init group 0x0100 as the exported entry point runs it: 0 connected.
  int32_t Connect();
  // AG_Init with any code and argument, under the entry-point guard.
  int32_t Init(uint32_t code, void* argument = nullptr);

  nvprobe::Driver& Driver() { return *driver_; }
  sim::CortexMTarget& Target() { return *target_; }
  sim::VirtualHidBus& Bus() { return *bus_; }
  RecordingDevice& Recorder() { return *recorder_; }
  AgDebugState& DebugState() { return debugState_; }
  uint32_t ProgramCounter() const { return pc_; }

  // The target's whole RAM, read behind the adapter.
  std::vector<uint8_t> Ram();
  // Arms a fault on the probe's reports; its count starts now.
  void AddFault(sim::ReportKind kind, uint32_t nth, sim::FaultAction action);
  void AddFault(const BusFault& fault, uint32_t nth = 1);
  // Arms a fault on the first report of one adapter command: its request, or its reply.
  void AddCommandFault(const BusFault& fault, uint16_t code);

  std::vector<std::string> BoxTexts() const;
  std::vector<platform::ScriptedMessageBox::Shown> Boxes() const { return boxes_.Boxes(); }
  void ClearBoxes() { boxes_.Clear(); }
  // The answer of the next message box (then the default button).
  void QueueAnswer(int answer) { boxes_.QueueAnswer(answer); }
  // Output lines sent to the main window.
  const std::vector<std::string>& Lines() const { return lines_; }
  // Serial records sent to the main window, told from output lines by the message's wParam.
  const std::vector<SerialMessage>& SerialMessages() const { return serial_; }
  int SessionClosedMessages() const { return closedMessages_; }
  // Delivers posted window messages.
  void Pump() { window_.Pump(); }

 private:
  intptr_t OnWindowMessage(const platform::WindowMessage& message);

  std::shared_ptr<sim::CortexMTarget> target_;
  RecordingDevice* recorder_ = nullptr;  // owned by the bus
  std::unique_ptr<sim::VirtualHidBus> bus_;
  platform::ScriptedMessageBox boxes_;
  platform::MessageBoxSink* previousSink_ = nullptr;
  nvprobe::NvxAdapterPort port_;
  std::unique_ptr<nvprobe::Driver> driver_;
  platform::HostWindow window_;
  AgDebugState debugState_{};
  uint32_t pc_ = 0;
  std::vector<std::string> lines_;
  std::vector<SerialMessage> serial_;
  int closedMessages_ = 0;
};

// Waits (bounded) until the run loop has the target running.
bool WaitUntilRunning(DriverOnSimulator& sim);

// AG_MemAcc through the driver; the bytes read (or written) and the record after the call.
struct MemoryResult {
  uint32_t result = 0;
  AgMemRange range{};
  std::vector<uint8_t> bytes;
};
MemoryResult ReadMemory(nvprobe::Driver& driver, uint32_t type, uint32_t address, uint32_t count);
MemoryResult WriteMemory(nvprobe::Driver& driver, uint32_t type, uint32_t address,
                         std::vector<uint8_t> bytes);

}  // namespace nvkit::e2e
