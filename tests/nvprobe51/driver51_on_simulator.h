// NVPROBE51's layers with NvxHidCtrlLib bound at run time, against the simulated NV-Probe and
// NVE500 chip on a virtual HID bus in this process. The installation root is a temporary folder
// holding the chip and register tables; the test plays the IDE's hand-overs and reaches the
// chip behind the adapter.
#pragma once

#include <nvkit/agdi.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frame/driver51.h"
#include "link/bound_hid_library.h"
#include "nvkit/fixtures_paths.h"
#include "platform/window_messages.h"
#include "sim/mcs51/mcs51_target.h"
#include "sim/probe/command_log.h"
#include "sim/vhid/bus_server.h"
#include "sim/vhid/fault_plan.h"

namespace nvkit::nvprobe51::testing {

inline constexpr const char* kStandardDriverPath = "/opt/nvkit/lib/nvkit/NVPROBE51.so";
inline constexpr const char* kCustomerDriverPath = "/opt/nvkit/NVE5C04/NVPROBE51.so";
inline constexpr std::array<uint8_t, 16> kTableCustomerCode = {1, 2,  3,  4,  5,  6,  7,  8,
                                                               9, 10, 11, 12, 13, 14, 15, 16};

struct Sim51Setup {
  uint32_t chipId = 0x5120;
  std::array<uint8_t, 16> customerCode{};
  std::string driverPath = kStandardDriverPath;
  unsigned breakpointLimit = 4;
  std::string program;  // Intel HEX placed in code flash; "" for none
  bool failReset = false;
  bool failErase = false;
  std::chrono::milliseconds chipErase{0};  // the chip's erase time
  std::string libraryPath = NVX_LIBRARY_PATH;
};

// A breakpoint list the test owns, handed over as the IDE's.
class BreakpointList {
 public:
  AgBreakpoint& Add(uint32_t address, uint32_t flags = AG_BP_EXECUTION | AG_BP_ENABLED,
                    uint32_t count = 1);
  AgBreakpoint** Head() { return &head_; }
  // Empties the list as the IDE sees it (the entries stay alive).
  void Clear() { head_ = nullptr; }

 private:
  std::vector<std::unique_ptr<AgBreakpoint>> entries_;
  AgBreakpoint* head_ = nullptr;
};

class Driver51OnSimulator {
 public:
  explicit Driver51OnSimulator(const Sim51Setup& setup = {});
  ~Driver51OnSimulator();
  Driver51OnSimulator(const Driver51OnSimulator&) = delete;
  Driver51OnSimulator& operator=(const Driver51OnSimulator&) = delete;

  // AG_Init as the export runs it, then the posted messages are delivered.
  int32_t Init(uint32_t code, void* argument = nullptr);
  int32_t Connect() { return Init(AG_GROUP_CONNECT); }
  void Pump() { window_.Pump(); }

  Driver51& Driver() { return *driver_; }
  sim::mcs51::Mcs51Target& Target() { return *target_; }
  sim::VirtualHidBus& Bus() { return *bus_; }
  BreakpointList& Breakpoints() { return breakpoints_; }
  uint32_t IdePc() const { return pc_; }
  void SetIdePc(uint32_t pc) { pc_ = pc; }
  const std::filesystem::path& Root() const { return root_; }

  const std::vector<std::string>& Boxes() const { return boxes_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  const std::vector<std::string>& Commands() const { return commands_; }
  int SessionEnds() const { return sessionEnds_; }
  const AgRegisterWindow* Window() const { return hasWindow_ ? &window51_ : nullptr; }
  // wParam of each output line (the download channel or the normal one).
  const std::vector<uintptr_t>& LineChannels() const { return lineChannels_; }

  // The IDE's download ranges (their bytes must outlive the download) and what the driver did
  // with its progress indicator: "start LABEL", "position N", "end".
  void SetDownloadRanges(std::vector<AgDownloadRange> ranges) { ranges_ = std::move(ranges); }
  const std::vector<std::string>& ProgressSteps() const { return progress_; }
  // The probe's command log so far, one line per command ("0xCB01 Erase with calibration ...").
  std::vector<std::string> ProbeCommands() const;

  // Waits (bounded) until the chip has run `instructions` more; false when it did not.
  bool RunsPast(uint64_t instructions);
  // The IDE ends the session on a sound wire and starts a new one on the same adapter; true
  // when the new one connects.
  bool StartAgain();

  // Arms a fault on the probe's reports; its count starts now.
  void AddFault(sim::ReportKind kind, sim::FaultAction action, uint32_t nth = 1);
  // Reads behind the adapter.
  template <typename Access>
  auto WithCore(Access access) {
    return target_->WithCore(access);
  }

 private:
  static intptr_t Notify(uint32_t code, void* argument);
  intptr_t OnWindowMessage(const platform::WindowMessage& message);
  const AgDownloadRange* NextRange(const AgDownloadRange* previous) const;
  void RecordProgress(const AgProgress& progress);

  std::filesystem::path root_;
  std::shared_ptr<sim::mcs51::Mcs51Target> target_;
  std::unique_ptr<sim::VirtualHidBus> bus_;
  BoundHidLibrary library_;
  std::unique_ptr<Driver51> driver_;
  platform::HostWindow window_;
  BreakpointList breakpoints_;
  uint32_t pc_ = 0;
  std::vector<std::string> boxes_;
  std::vector<std::string> lines_;
  std::vector<uintptr_t> lineChannels_;
  std::vector<AgDownloadRange> ranges_;
  AgDownloadRange endOfRanges_{};
  std::vector<std::string> progress_;
  std::filesystem::path logPath_;
  std::unique_ptr<sim::probe::CommandLog> log_;
  std::vector<std::string> commands_;
  int sessionEnds_ = 0;
  AgRegisterWindow window51_{};
  bool hasWindow_ = false;
};

// A fault the bus can inject on the adapter's reports, and whether an exchange survives it (a
// delay within the reply time-out).
struct WireFault {
  const char* name;
  sim::ReportKind kind;
  sim::FaultAction action;
  bool harmless;
  uint32_t delayMs = 0;
};
void PrintTo(const WireFault& fault, std::ostream* out);
// Every kind of fault once; a reply delayed both within and past the reply time-out.
std::vector<WireFault> WireFaults();
// The rule that injects `fault` on the `nth` matching report.
sim::FaultRule RuleOf(const WireFault& fault, uint32_t nth);

// AG_MemAcc through the driver: the result, the bytes and the record after the call.
struct Access51 {
  uint32_t result = 0;
  AgMemRange range{};
  std::vector<uint8_t> bytes;
};
Access51 Read51(Driver51& driver, uint32_t address, uint32_t count, uint32_t type = AG_MEM_READ);
Access51 Write51(Driver51& driver, uint32_t address, std::vector<uint8_t> bytes,
                 uint32_t type = AG_MEM_WRITE);

}  // namespace nvkit::nvprobe51::testing
