/*
 * Keeps the Debug page's rules apart from its window. Control setters write bits and fields of the
 * shared DriverOptions record, and Refresh rebuilds a DebugPageView from it. Refresh detects
 * first, then fills identity, clocks, chain group and device list; the later steps read
 * view_.swPort and the clock list that the earlier ones set. SelectRow picks the row, held in
 * editRow_, that Update, Delete and the moves act on.
 */
#include "setup/debug_page_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "frame/status_codes.h"
#include "link/debug_port_id.h"
#include "platform/text_basics.h"
#include "setup/option_bits.h"

namespace nvkit::nvprobe {
namespace {

constexpr std::array<const char*, 6> kClockTexts{"4MHz",   "1MHz",  "500kHz",
                                                 "100kHz", "50kHz", "15kHz"};
constexpr int kColumnPadding = 17;
constexpr int kErrorColumnPadding = 33;
constexpr const char* kErrorColumnTitle = "         Error";

// Hexadecimal with an optional "0x", read up to the first other character; 0 without digits.
uint32_t ReadHexText(std::string_view text) {
  // Only the first kIdCodeFieldLength characters count: " 0x0BA00477 " reads 0x0BA00477, "12G"
  // reads 0x12, and "0x" alone reads 0.
  std::string_view digits = platform::TrimBlanks(text.substr(0, kIdCodeFieldLength));
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  uint32_t value = 0;
  for (char c : digits) {
    const int digit = platform::HexDigitValue(c);
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

// A whole decimal number, as an edit field's integer; -1 when the text is not one.
int ReadDecimalText(std::string_view text) {
  const std::string_view trimmed = platform::TrimBlanks(text);
  // Nine digits at most keeps the value within int. A sign, inner blank or letter gives -1, so
  // "4a" and "-4" both read -1.
  if (trimmed.empty() || trimmed.size() > 9) return -1;
  int value = 0;
  for (char c : trimmed) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string DetectionText(uint32_t detection) {
  return StatusText(detection);
}

void DebugPageRules::SetOption(uint32_t bit, bool on) {
  SetBits(options_.debugOptions, bit, on);
}

void DebugPageRules::SetPortIndex(int index) {
  SetOption(kSwPort, index == 0);
}

void DebugPageRules::SetClockIndex(int index) {
  // Positions are those of the last Refresh's list, which differ between SW and JTAG; an index
  // outside that list is ignored.
  if (index < 0 || static_cast<std::size_t>(index) >= view_.clocks.size()) return;
  options_.maxClock = view_.clocks[static_cast<std::size_t>(index)].value;
}

void DebugPageRules::SetConnectMode(int index) {
  // Index 2 adds 0x800: the low two bits of `index` go to bits 10 and 11, which ConnectMode reads
  // back.
  options_.debugOptions =
      (options_.debugOptions & ~kConnectModeMask) | ((static_cast<uint32_t>(index) & 3u) << 10);
}

void DebugPageRules::SetResetMethod(int index) {
  options_.debugOptions =
      (options_.debugOptions & ~kResetMethodMask) | ((static_cast<uint32_t>(index) & 3u) << 8);
}

// Detection runs only for the IDE's project options; with the SW port it identifies the target,
// with JTAG there is none. 0, or the status code the list shows.
uint32_t DebugPageRules::Detect() {
  if (!throughCapability_ || !options_.SwPort()) return kStatusNoError;
  const AdapterReadout readout = host_.IdentifyTarget();
  if (!AcceptedIdCode(readout.idCode)) return kStatusNoCortexMSwDevice;
  options_.deviceCount = 1;
  // A good ID replaces the whole chain with one SW-DP device, clearing every other slot first.
  options_.devices = {};
  options_.devices[0] = ChainDevice{readout.idCode, 0, kSwDpName, false};
  return kStatusNoError;
}

void DebugPageRules::FillIdentity() {
  const AdapterReadout identity = host_.LastIdentity();
  // Set before the answered test, so the serial shows even when the version fields stay empty.
  view_.serialNumber = host_.SerialNumber();
  if (!identity.answered) return;  // no reply bytes to show
  view_.hardwareVersion = fmt::format("V{}", identity.hardwareVersion);
  // Each byte becomes one decimal group: major 0x0102 and minor 0x0003 give "V12.03".
  view_.firmwareVersion =
      fmt::format("V{}{}.{}{}", identity.firmwareMajor >> 8, identity.firmwareMajor & 0xFF,
                  identity.firmwareMinor >> 8, identity.firmwareMinor & 0xFF);
}

void DebugPageRules::FillClocks() {
  view_.clocks.clear();
  // Only JTAG gets the leading "RTCK" item, which shifts each fixed clock one place down. A fixed
  // item's value is its position among the fixed texts.
  if (!view_.swPort) view_.clocks.push_back({"RTCK", kRtckClock});
  for (std::size_t i = 0; i < kClockTexts.size(); ++i) {
    view_.clocks.push_back({kClockTexts[i], static_cast<uint32_t>(i)});
  }
  // The RTCK bit picks item 0. Otherwise the index is the low seven bits, plus one for JTAG: JTAG
  // with maxClock 2 gives index 3, "500kHz", and SW with maxClock 9 gives -1.
  const uint32_t index = (options_.maxClock & kRtckClock) != 0
                             ? 0
                             : (options_.maxClock & 0x7F) + (view_.swPort ? 0 : 1);
  view_.clockIndex = index < view_.clocks.size() ? static_cast<int>(index) : -1;
}

void DebugPageRules::FillChainGroup(uint32_t detection) {
  if (view_.swPort) {
    view_.chainTitle = "SW Device";
    view_.dataLineLabel = "SWDIO";
    view_.tdiShown = false;
    options_.debugOptions &= ~kManualChain;  // a SW port has no chain to configure
  } else {
    view_.chainTitle = "JTAG Device Chain";
    view_.dataLineLabel = "TDO";
    view_.tdiShown = true;
  }
  view_.manual = options_.Has(kManualChain);
  // Editing needs both a successful detection and manual configuration, and the SW branch has just
  // cleared manual configuration.
  view_.chainEditing = detection == kStatusNoError && view_.manual;
}

void DebugPageRules::FillDeviceList(uint32_t detection) {
  view_.rows.clear();
  if (detection != kStatusNoError) {
    const std::string text = DetectionText(detection);
    view_.listEnabled = false;
    // On a failed detection, one column sized to the error text holds a single not-debuggable row,
    // and the list is disabled.
    view_.columns = {{kErrorColumnTitle, kErrorColumnPadding, text}};
    view_.rows.push_back({{text}, DeviceIcon::kNotDebuggable});
    return;
  }
  view_.listEnabled = throughCapability_ && !view_.swPort;
  view_.columns = {{"IDCODE", kColumnPadding, "0xDDDDDDDD"}, {"Device Name", kColumnPadding, ""}};
  if (!view_.swPort) view_.columns.push_back({"IR len", kColumnPadding, "20"});
  const std::size_t count = std::min<std::size_t>(options_.deviceCount, kMaxChainDevices);
  for (std::size_t i = 0; i < count; ++i) {
    const ChainDevice& device = options_.devices[i];
    DeviceRow row;
    row.cells = {fmt::format("0x{:08X}", device.idCode), device.name};
    if (!view_.swPort) row.cells.push_back(fmt::format("{}", device.irLength));
    if (!device.debuggable) {
      row.icon = DeviceIcon::kNotDebuggable;
    } else {
      row.icon = static_cast<int32_t>(i) == options_.selectedDevice ? DeviceIcon::kSelectedDevice
                                                                    : DeviceIcon::kDevice;
    }
    view_.rows.push_back(std::move(row));
  }
}

DebugPageView DebugPageRules::Refresh() {
  const uint32_t detection = Detect();
  // Detect runs before the view is reset and may rewrite the chain, so the list shows the detected
  // device.
  view_ = DebugPageView{};
  FillIdentity();
  view_.swPort = options_.SwPort();
  FillClocks();
  FillChainGroup(detection);
  editRow_ = -1;
  FillDeviceList(detection);
  return view_;
}

RowSelection DebugPageRules::SelectRow(int row) {
  RowSelection selection;
  if (row < 0 || static_cast<uint32_t>(row) >= options_.deviceCount ||
      static_cast<std::size_t>(row) >= kMaxChainDevices) {
    return selection;
  }
  const ChainDevice& device = options_.devices[static_cast<std::size_t>(row)];
  // Only a debuggable device that is not already selected moves the selection. The current rows'
  // icons are patched in place, skipping non-debuggable ones.
  if (device.debuggable && options_.selectedDevice != row) {
    options_.selectedDevice = row;
    selection.iconsChanged = true;
    for (std::size_t i = 0; i < view_.rows.size(); ++i) {
      if (view_.rows[i].icon == DeviceIcon::kNotDebuggable) continue;
      view_.rows[i].icon =
          static_cast<int>(i) == row ? DeviceIcon::kSelectedDevice : DeviceIcon::kDevice;
    }
  }
  // With automatic detection the row is not picked for editing and the fields stay empty.
  if (!options_.Has(kManualChain)) return selection;
  editRow_ = row;
  selection.forEditing = true;
  selection.fields = {fmt::format("0x{:08X}", device.idCode), device.name,
                      fmt::format("{}", device.irLength)};
  selection.upEnabled = row > 0;
  selection.downEnabled = static_cast<uint32_t>(row) + 1 < options_.deviceCount;
  return selection;
}

bool DebugPageRules::ReadFields(const ChainFields& fields, ChainDevice& device) const {
  const uint32_t idCode = ReadHexText(fields.idCode);
  const std::string name = fields.name.substr(0, kDeviceNameLength);
  const int irLength = ReadDecimalText(fields.irLength);
  // Rejects an ID code of 0 (which is also what text without hex digits reads), an empty name
  // after cutting to kDeviceNameLength, and an IR length outside 1 to 20.
  if (idCode == 0 || name.empty() || irLength < 1 || irLength > kMaxIrLength) return false;
  device.idCode = idCode;
  device.name = name;
  device.irLength = static_cast<uint8_t>(irLength);
  return true;
}

bool DebugPageRules::Refuse() {
  boxes_.Show(kInvalidEntryText, kInvalidEntryCaption, platform::MB_OK | platform::MB_ICONERROR);
  return false;
}

bool DebugPageRules::Add(const ChainFields& fields) {
  ChainDevice device;
  if (!ReadFields(fields, device) || options_.deviceCount >= kMaxChainDevices) return Refuse();
  options_.devices[options_.deviceCount++] = device;
  return true;
}

bool DebugPageRules::Update(const ChainFields& fields) {
  if (editRow_ < 0) return false;
  ChainDevice device;
  if (!ReadFields(fields, device)) return Refuse();
  ChainDevice& edited = options_.devices[static_cast<std::size_t>(editRow_)];
  // The device keeps its debuggable flag; only the typed fields change.
  device.debuggable = edited.debuggable;
  edited = device;
  return true;
}

void DebugPageRules::Delete() {
  if (editRow_ < 0 || static_cast<uint32_t>(editRow_) >= options_.deviceCount) return;
  auto& devices = options_.devices;
  // Later devices move up and the vacated last slot is cleared: deleting row 0 of 3 moves rows 1
  // and 2 to 0 and 1, leaving count 2.
  std::move(devices.begin() + editRow_ + 1, devices.begin() + options_.deviceCount,
            devices.begin() + editRow_);
  devices[--options_.deviceCount] = ChainDevice{};
  editRow_ = -1;
}

void DebugPageRules::SwapWith(int other) {
  // Only the other row is checked, so MoveUp on row 0 and MoveDown on the last row are ignored.
  // After a swap the row must be picked again.
  if (editRow_ < 0 || other < 0 || static_cast<uint32_t>(other) >= options_.deviceCount) return;
  std::swap(options_.devices[static_cast<std::size_t>(editRow_)],
            options_.devices[static_cast<std::size_t>(other)]);
  editRow_ = -1;
}

void DebugPageRules::MoveUp() {
  SwapWith(editRow_ - 1);
}

void DebugPageRules::MoveDown() {
  SwapWith(editRow_ + 1);
}

}  // namespace nvkit::nvprobe
