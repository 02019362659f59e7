/*
 * Decodes the UI-flag byte into per-control enabling and a status text, rewrites its status bits,
 * names the connection states and parses hexadecimal ID fields.
 */
#include "usbwriter/workflow/ui_flags.h"

#include "usbwriter/run/run_reporter.h"

namespace nvkit::usbwriter::workflow {

ControlEnabling EnablingOf(uint8_t flags, bool rollingCodeFlag, bool builtInMode) {
  ControlEnabling enabling;
  enabling.start = (flags & kStartEnabled) != 0;
  enabling.loadFile = (flags & kLoadFileEnabled) != 0;
  enabling.password = (flags & kPasswordEnabled) != 0 && !builtInMode;
  enabling.radios = (flags & kRadiosEnabled) != 0;
  enabling.vidPid = (flags & kVidPidEnabled) != 0 && !builtInMode;
  // The rolling-code controls follow Start, so they are disabled whenever Start is.
  enabling.rollingCode = enabling.start && rollingCodeFlag && !builtInMode;
  enabling.statusText = run::RunStatusText(static_cast<run::RunStatus>(flags & kStatusTextMask));
  return enabling;
}

uint8_t WithStatus(uint8_t flags, int status) {
  // All other bits are kept and `status` is cut to two bits: flags 0xF2 with status 1 give 0xF1,
  // and status 5 acts as 1.
  return static_cast<uint8_t>((flags & ~kStatusTextMask) | (status & kStatusTextMask));
}

std::string_view ConnectionText(int state) {
  switch (state) {
    case 0:
      return "Not Connected";
    case 1:
      return "USB Device Connected";
    case 2:
      return "Customer Device Connected";
    default:
      return {};
  }
}

uint16_t ParseIdField(std::string_view text) {
  uint32_t value = 0;
  for (const char c : text) {
    int nibble = -1;
    if (c >= '0' && c <= '9') nibble = c - '0';
    if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    // Parsing stops at the first non-hexadecimal character, so "1A2G" reads 0x1A2 and a leading
    // "0x" reads 0.
    if (nibble < 0) break;
    // Only the low 16 bits survive the final cast, so more than four digits keep the last four:
    // "12345" gives 0x2345.
    value = (value << 4 | static_cast<uint32_t>(nibble)) & 0xFFFFF;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace nvkit::usbwriter::workflow
