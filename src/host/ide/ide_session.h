// The IDE's side of a debug session: the records, callbacks and main window a driver expects,
// and the calls in the IDE's order. One session per process at a time (the driver's
// notification and service functions carry no context).
#pragma once

#include <nvkit/agdi.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/driver_library.h"
#include "ide/project_file.h"
#include "ide/virtual_registers.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"

namespace nvkit::host {

struct SessionSettings {
  std::string driverPath;
  ProjectTexts project;
  uint32_t onChipRamStart = 0x20000000;
  uint32_t onChipRamSize = 0;  // 0: the project names no on-chip RAM
  uint32_t clock = 12000000;
  bool downloadOnly = false;
};

class IdeSession {
 public:
  using OutputSink = std::function<void(std::string_view line)>;
  using ProgressSink = std::function<void(const AgProgress& progress)>;

  // `boxes` answers the driver's message boxes; `output` receives its output lines.
  IdeSession(const DriverExports& driver, const SessionSettings& settings,
             platform::MessageBoxSink& boxes, OutputSink output);
  ~IdeSession();
  IdeSession(const IdeSession&) = delete;
  IdeSession& operator=(const IdeSession&) = delete;

  // DllUv3Cap(2): the driver's family code.
  uint32_t Family();
  // EnumUvARM7 (EnumUv351 for an 8051 driver) with the project record and code 2, then
  // DllUv3Cap 109; the enumeration result.
  uint32_t OpenProject();
  // The AG_Init hand-overs in the IDE's order; the result of item 11 (0 adapter found).
  int32_t HandOver();
  // AG_Init group 0x0100: 0 connected, 1 failed.
  int32_t Connect();
  // AG_Init group 0x0200 with this item.
  int32_t Feature(uint32_t item);
  // AG_RegAcc read; false when the driver refused.
  bool ReadRegister(uint32_t index, uint32_t& value);
  // AG_RegAcc write; false when the driver refused.
  bool WriteRegister(uint32_t index, uint32_t value);
  // AG_MemAcc of `type` with `count` bytes at `range.address`; the driver's result (0 done),
  // `range` as the driver left it (the failing address).
  uint32_t AccessMemory(uint32_t type, uint8_t* data, uint32_t count, AgMemRange& range);
  // AG_AllReg read of the core block; false when the driver refused.
  bool ReadAllRegisters(RgARMCM& core);
  // AG_AllReg write of the core block: several registers in the driver's one register write.
  bool WriteAllRegisters(const RgARMCM& core);
  // The adapter's identification as the driver read it; false when it has none.
  bool AdapterInfo(NvprobeAdapterInfo& info);
  // The 8051 driver's chip identification; false when it has none.
  bool ChipInfo51(Nvprobe51ChipInfo& info);
  // The target's debug units as the driver found them at connect; false when it has none.
  bool DebugUnits(NvprobeDebugUnits& units);
  // The Event Counters window's fields as the driver reads them now; false when the driver offers
  // none. `traceEnabled` tells whether the driver has trace enabled.
  bool EventCounters(std::array<NvprobeEventCounter, NVPROBE_EVENT_COUNTERS>& counters,
                     bool& traceEnabled);
  // AG_Init 0x0400 item 17: the driver forgets its register and memory caches.
  void InvalidateCaches();
  // AG_Init 0x0400 item 13.
  int32_t Reset();
  // The ranges the driver fetches for a flash download (their bytes must outlive it), and
  // AG_Init 0x0300 items 19 (prepare) and 20 with them: 0 done, 1 failed.
  void SetDownloadRanges(std::vector<AgDownloadRange> ranges) { ranges_ = std::move(ranges); }
  int32_t FlashDownload();
  // Receives the driver's progress notifications.
  void SetProgressSink(ProgressSink sink) { progress_ = std::move(sink); }
  // Replaces the receiver of the driver's output lines.
  void SetOutputSink(OutputSink sink) { output_ = std::move(sink); }
  // The driver's message boxes go to `sink` while it is set (nullptr: back to the session's).
  void DivertMessageBoxes(platform::MessageBoxSink* sink) { divertedBoxes_ = sink; }
  // AG_GoStep: 1 stop request (safe from another thread while a run is in progress), 2 step
  // `count` instructions, 3 run to `*address`, 4 run. The run's stop record is DebugState().stop.
  void GoStep(uint32_t type, uint32_t count, uint32_t* address);
  uint32_t BreakpointInfo(uint32_t type, uint32_t address);
  AgBreakpoint* BreakFunction(uint32_t type, AgBreakpoint* bp);
  // The head of the breakpoint list handed to the driver.
  AgBreakpoint*& BreakpointHead() { return breakpointHead_; }
  // AG_Init 0x0400 item 12, then delivers the posted messages.
  void EndSession();
  // Delivers posted messages to the main window.
  void Pump();

  // The register window the driver described (notification 3); null before it did.
  AgRegisterWindow* RegisterWindow() { return hasRegisterWindow_ ? &registerWindow_ : nullptr; }
  // The display function's refresh, then every item formatted: the refresh's result (0 done).
  int32_t RefreshRegisterWindow();
  // The change function with the edited value: 1 when the driver took it.
  int32_t ChangeRegisterItem(AgRegisterItem& item, const AgValue& value);
  // The driver's menu table (AG_Init 0x0300 item 7; null when it has none) and running one of
  // its commands as the user's choice.
  const AgMenuEntry* Menu() const { return menu_; }
  void RunMenuCommand(const AgMenuEntry& entry);
  // The IDE's virtual registers; an edit reaches the driver that watches the register.
  VirtualRegisters& Registers() { return virtualRegisters_; }
  void EditVirtualRegister(AgVirtualRegister& reg, uint32_t value);

  // The raw exports, for tests of the driver itself; commands use the calls above.
  const DriverExports& Driver() const { return driver_; }
  // The texts the IDE keeps after the session: the project's options and "DLGUARM".
  ProjectTexts KeptTexts() const;
  int SessionClosedMessages() const { return closedMessages_; }
  const std::vector<std::string>& StatusLines() const { return statusLines_; }
  AgDebugState& DebugState() { return debugState_; }
  uint32_t ProgramCounter() const { return pc_; }

 private:
  static intptr_t Notify(uint32_t code, void* argument);
  static intptr_t Service(uint32_t code, void* argument);
  static AgVirtualRegister* FindVirtualRegister(const char* name, uint32_t kind);
  static void SetVirtualRegister(AgVirtualRegister* reg, const AgValue* value);
  static void WatchVirtualRegister(AgVirtualRegister* reg, AgVirtualRegisterChangedFn onChange);
  intptr_t OnNotify(uint32_t code, void* argument);
  intptr_t OnService(uint32_t code, void* argument);
  intptr_t OnWindowMessage(const platform::WindowMessage& message);
  const AgDownloadRange* NextRange(const AgDownloadRange* previous) const;

  const DriverExports& driver_;
  platform::MessageBoxSink& boxes_;
  std::atomic<platform::MessageBoxSink*> divertedBoxes_{nullptr};
  OutputSink output_;
  AgProjectRecord project_{};
  AgTargetLink target_{};
  AgDebugState debugState_{};
  AgBreakpoint* breakpointHead_ = nullptr;
  uint32_t pc_ = 0;
  HWND modeless_ = nullptr;
  AgDownloadRange endOfRanges_{};
  std::vector<AgDownloadRange> ranges_;
  ProgressSink progress_;
  std::string windowPositions_;
  std::vector<std::string> statusLines_;
  std::atomic<int> closedMessages_{0};
  AgRegisterWindow registerWindow_{};
  bool hasRegisterWindow_ = false;
  AgMenuEntry* menu_ = nullptr;
  VirtualRegisters virtualRegisters_;
  platform::HostWindow window_;
};

// The message number nvdebug hands to the driver.
inline constexpr uint32_t kDriverMessage = NV_WM_USER + 100;

}  // namespace nvkit::host
