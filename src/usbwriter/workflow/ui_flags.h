// The main window's UI flags: one byte whose bits say which controls are enabled and which
// status text is shown, and the texts of the status bar's connection pane.
#pragma once

#include <cstdint>
#include <string_view>

namespace nvkit::usbwriter::workflow {

enum UiFlagBit : uint8_t {
  kStatusTextMask = 0x03,  // bits 0-1: the run status code
  kStartEnabled = 0x08,    // with the rolling-code flag also the rolling-code controls
  kLoadFileEnabled = 0x10,
  kPasswordEnabled = 0x20,  // never in built-in mode
  kRadiosEnabled = 0x40,
  kVidPidEnabled = 0x80,  // never in built-in mode
};

// "ISP Program"; Load File, Password, radios, VID and PID enabled; Start disabled.
inline constexpr uint8_t kInitialUiFlags = 0xF2;

struct ControlEnabling {
  bool start = false;
  bool loadFile = false;
  bool password = false;
  bool radios = false;
  bool vidPid = false;
  bool rollingCode = false;  // "Enable Rolling Code" and "Set Rolling Code"
  std::string_view statusText;
};

ControlEnabling EnablingOf(uint8_t flags, bool rollingCodeFlag, bool builtInMode);
// Bits 0-1 replaced by `status` (0..3).
uint8_t WithStatus(uint8_t flags, int status);

enum class ConnectionState : int { kNotConnected = 0, kUsbDevice = 1, kCustomerDevice = 2 };
// "Not Connected", "USB Device Connected", "Customer Device Connected"; empty for any other
// state, which the window reports as "Error USB Connected State!!!".
std::string_view ConnectionText(int state);

// A VID or PID field read as hexadecimal after "0x"; text that is not wholly hexadecimal reads
// its leading digits, none at all reads 0.
uint16_t ParseIdField(std::string_view text);

}  // namespace nvkit::usbwriter::workflow
