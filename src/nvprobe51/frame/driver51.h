// The 8051 driver: one instance per loaded module holding the adapter object, the IDE's
// hand-overs, the settings block, the session flags, the register image, the attribute maps,
// the breakpoint bookkeeping, the history and the register window.
#pragma once

#include <nvkit/agdi.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "link/adapter_link51.h"
#include "link/register_image51.h"
#include "regwin/register_table.h"
#include "run/run_owner51.h"
#include "settings/settings51.h"
#include "target/attribute_maps.h"

namespace nvkit::nvprobe51 {

inline constexpr const char* kDriverName = "NVPROBE51";
// After connect only the feature item 7 answers 1.
inline constexpr uint32_t kFeaturesConnected = 1u << 6;
inline constexpr uint32_t kFeatureMemoryWhileRunning = 1u << 0;
inline constexpr uint32_t kFeatureRegistersWhileRunning = 1u << 1;

struct Handovers51 {
  void* item11 = nullptr;  // kept, not used
  HWND* activeModeless = nullptr;
  HWND mainWindow = nullptr;
  uint32_t messageNumber = 0;
  AgNotifyFn notify = nullptr;
  AgBreakpoint** breakpointHead = nullptr;
  uint32_t* pcWord = nullptr;
};

// Breakpoint bookkeeping of the go sequence.
struct BreakpointCounts {
  uint32_t execution = 0;
  uint32_t conditional = 0;  // types 1 and 2
  bool AnyConditional() const { return conditional != 0; }
};

class Driver51 {
 public:
  // `root` is the installation root (chip tables, register table); `driverPath` the path of
  // the driver's own file (customer mode when it holds the customer mark).
  Driver51(AdapterPort& port, std::string root, std::string driverPath);
  ~Driver51();
  Driver51(const Driver51&) = delete;
  Driver51& operator=(const Driver51&) = delete;

  CAdapterLink& Link() { return link_; }
  Handovers51& Handovers() { return handovers_; }
  Settings51& Settings() { return settings_; }
  AttributeMaps& Attributes() { return attributes_; }
  const std::string& Root() const { return root_; }
  const std::string& DriverPath() const { return driverPath_; }
  const RegisterLayout& Layout() const { return layout_; }
  AgProjectRecord*& Project() { return project_; }

  // Flags.
  bool Fatal() const { return fatal_; }
  void SetFatal() { fatal_ = true; }
  bool Running() const { return running_; }
  uint32_t Features() const { return features_; }
  bool DownloadFlag() const { return download_; }
  void SetDownloadFlag(bool on) { download_ = on; }
  bool StopRequested() const { return stopRequest_; }
  void RequestStop() { stopRequest_ = true; }
  void ClearStopRequest() { stopRequest_ = false; }
  void InvalidateRegisters() { registersValid_ = false; }
  void ValidateRegisters() { registersValid_ = true; }
  uint32_t CurrentPc() const { return currentPc_; }
  void SetCurrentPc(uint32_t pc) { currentPc_ = pc; }
  std::atomic<uint32_t>& HistoryCount() { return historyCount_; }
  RunOwner51& RunOwner() { return runOwner_; }

  // The register image, copied under its lock (the go loop and a stop may update it at once).
  RegisterImage51 Image() const;
  void SetImage(const RegisterImage51& image);

  // Reporting.
  int ShowMessage(std::string_view text, uint32_t style = 0);
  void OutputText(std::string_view text);
  void OutputError(std::string_view text);
  void RunIdeCommand(const char* command);

  // Session (connect51.cpp).
  bool OpenAdapter();  // AG_Init item 11; clears the adapter-closed flag when found
  // Opens the adapter, reads its information and looks the chip up in the mode's table (the
  // link's chip-table data then describes it); how far that got.
  enum class Identification { kNoAdapter, kNoInformation, kNoChip, kChip };
  Identification IdentifyChip();
  int32_t Connect();
  void EndSession();
  void Reset();
  void CloseAdapter();
  // Common tail: with the fatal flag set, close the adapter and ask the IDE to end the session
  // (once per connection).
  void CommonTail();

  // Status and registers (register_access51.cpp).
  // Query status: running flag, register image and PC; a failure sets the fatal flag.
  bool QueryStatus(bool& running, uint16_t& pc);
  bool QueryStatus();
  // Refresh when the registers-valid flag is clear.
  bool RefreshRegisters();
  void StorePcForIde();

  // Breakpoint bookkeeping (run/breakpoint_passes51.cpp).
  BreakpointCounts& Counts() { return counts_; }
  int& InstallDepth() { return installDepth_; }
  AgBreakpoint*& TargetBreakpoint() { return targetBreakpoint_; }

  // Register window (regwin/register_window.cpp).
  void BuildRegisterWindow();
  RegisterImage51& DisplayCopy() { return displayCopy_; }
  // The driver the IDE's register-window callbacks reach (the last one connected).
  static Driver51* WindowOwner();

 private:
  void PostSessionEnd();

  CAdapterLink link_;
  std::string root_;
  std::string driverPath_;
  Handovers51 handovers_;
  Settings51 settings_;
  AgProjectRecord* project_ = nullptr;

  std::atomic<uint32_t> features_{0};
  std::atomic<bool> fatal_{false};
  std::atomic<bool> adapterClosed_{false};
  std::atomic<bool> sessionEndPosted_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> registersValid_{false};
  std::atomic<bool> download_{false};
  std::atomic<uint32_t> currentPc_{kCodeSpaceTag};
  std::atomic<uint32_t> historyCount_{0};

  mutable std::mutex imageMutex_;
  RegisterImage51 image_;
  std::recursive_mutex closeMutex_;
  AttributeMaps attributes_;

  RunOwner51 runOwner_;
  BreakpointCounts counts_;
  int installDepth_ = 0;
  AgBreakpoint* targetBreakpoint_ = nullptr;

  RegisterLayout layout_;
  AgRegisterWindow windowDescription_{};
  RegisterImage51 displayCopy_;
};

// The module's driver (NvxHidCtrlLib bound from the installation).
Driver51& TheDriver51();

}  // namespace nvkit::nvprobe51
