// The Debug page of the setup sheet without its window: what each control changes in the
// settings record, the device detection, and what the page shows after each refresh.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options/driver_options.h"
#include "platform/message_box.h"
#include "setup/setup_host.h"

namespace nvkit::nvprobe {

inline constexpr const char* kInvalidEntryCaption = "Invalid entry";
inline constexpr const char* kInvalidEntryText =
    "At least one JTAG device information is not correct!\nExample:\nID CODE (32bit hex number): "
    "0x0BA00477\nDevice Name (max. 30 char): ARM CoreSight JTAG-DP\nIR len (value range 1-20):  "
    "4\n";
inline constexpr uint32_t kRtckClock = 0x80;
inline constexpr std::size_t kIdCodeFieldLength = 19;
inline constexpr uint8_t kMaxIrLength = 20;

// Row icons of the device list.
enum class DeviceIcon { kDevice, kSelectedDevice, kNotDebuggable };

struct ClockChoice {
  std::string text;
  uint32_t value;
};

// A list column is as wide as its widest text (at least `minimumText`) plus `extraPixels`.
struct ListColumn {
  std::string title;
  int extraPixels;
  std::string minimumText;
};

struct DeviceRow {
  std::vector<std::string> cells;
  DeviceIcon icon;
};

struct DebugPageView {
  std::string serialNumber;
  std::string hardwareVersion;
  std::string firmwareVersion;
  bool swPort = false;
  std::vector<ClockChoice> clocks;
  int clockIndex = -1;  // none when maxClock names no entry
  std::string chainTitle;
  std::string dataLineLabel;  // beside the list: "SWDIO" or "TDO"
  bool tdiShown = false;
  bool manual = false;
  // Radio buttons, "Add", the three fields with their labels and the "Move" label.
  bool chainEditing = false;
  bool listEnabled = false;
  std::vector<ListColumn> columns;
  std::vector<DeviceRow> rows;
};

// The three fields of a chain device as typed.
struct ChainFields {
  std::string idCode;
  std::string name;
  std::string irLength;
};

// What selecting a row of the device list shows.
struct RowSelection {
  bool iconsChanged = false;  // the selected device changed: redraw the icons
  bool forEditing = false;    // manual configuration: fields filled, Update and Delete enabled
  ChainFields fields;
  bool upEnabled = false;
  bool downEnabled = false;
};

class DebugPageRules {
 public:
  // Edits `options` in place. `throughCapability`: the sheet was opened by the IDE's project
  // options (detection runs and the JTAG list can be edited).
  DebugPageRules(DriverOptions& options, SetupHost& host, platform::MessageBoxSink& boxes,
                 bool throughCapability)
      : options_(options), host_(host), boxes_(boxes), throughCapability_(throughCapability) {}

  // Runs detection (when it applies) and says what the page shows; forgets the row picked for
  // editing.
  DebugPageView Refresh();
  const DebugPageView& View() const { return view_; }

  // Controls bound to one debug-options bit (check boxes).
  bool Option(uint32_t bit) const { return options_.Has(bit); }
  void SetOption(uint32_t bit, bool on);
  // "Port:" item 0 is SW.
  void SetPortIndex(int index);
  // "Max Clock:" item of the last refresh.
  void SetClockIndex(int index);
  // "Manual Configuration" (true) or "Automatic Detection".
  void SetManualConfiguration(bool manual) { SetOption(kManualChain, manual); }
  int ConnectMode() const { return static_cast<int>((options_.debugOptions >> 10) & 3u); }
  void SetConnectMode(int index);
  int ResetMethod() const { return static_cast<int>((options_.debugOptions >> 8) & 3u); }
  void SetResetMethod(int index);

  RowSelection SelectRow(int row);
  void ClearRowSelection() { editRow_ = -1; }
  // Chain editing; false when refused (the "Invalid entry" box was shown). Refresh afterwards.
  bool Add(const ChainFields& fields);
  bool Update(const ChainFields& fields);
  void Delete();
  void MoveUp();
  void MoveDown();

 private:
  uint32_t Detect();
  void FillIdentity();
  void FillClocks();
  void FillChainGroup(uint32_t detection);
  void FillDeviceList(uint32_t detection);
  bool ReadFields(const ChainFields& fields, ChainDevice& device) const;
  bool Refuse();
  void SwapWith(int other);

  DriverOptions& options_;
  SetupHost& host_;
  platform::MessageBoxSink& boxes_;
  bool throughCapability_;
  int editRow_ = -1;
  DebugPageView view_;
};

// The status-code text a detection result shows in the list.
std::string DetectionText(uint32_t detection);

}  // namespace nvkit::nvprobe
