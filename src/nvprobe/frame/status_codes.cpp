/*
 * Maps driver status codes to the texts shown to the user.
 */
#include "frame/status_codes.h"

#include <array>

namespace nvkit::nvprobe {

const char* StatusText(uint32_t code) {
  // The table is indexed by StatusCode: entry n is the text of code n, for codes 0 through 18. The
  // order must match the enum.
  static constexpr std::array<const char*, 19> kTexts{
      "No Error",
      "Internal DLL Error",
      "No Debug Unit Found",
      "No JTAG Devices Found",
      "Too Many JTAG Devices in Chain",
      "JTAG Communication Failure",
      "JTAG Device Chain Error",
      "JTAG RTCK Failure",
      "SWD Communication Failure",
      "No Cortex-M Device found in JTAG chain.\nPlease check the JTAG cable and the connected "
      "devices.",
      "No Cortex-M SW Device Found",
      "Device could not be powered up",
      "Invalid ROM Table",
      "Cannot enter Debug Mode",
      "Cannot access Memory",
      "Trace HW not present",
      "Trace available only on SW!\nPlease select SW Port.",
      "Selected SWO Clock not supported!",
      "Not possible while target is executing",
  };
  // Codes of 19 and above have no entry and get the fallback text.
  return code < kTexts.size() ? kTexts[code] : "Unknown Error";
}

}  // namespace nvkit::nvprobe
