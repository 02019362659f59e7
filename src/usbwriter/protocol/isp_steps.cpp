/*
 * Turns a command's status and step numbers into text through two fixed tables, and turns a failed
 * step into one log line; RETURN_OK logs nothing. Each lookup returns an empty view for an index
 * outside its table, so an unknown status or step still gives a line made of the parts that exist.
 */
#include "usbwriter/protocol/isp_steps.h"

#include <array>

namespace nvkit::usbwriter::protocol {

namespace {

// Indexed by IspStatus value, so this order must follow the enum: entry 5 is the OK prefix and
// entry 6 the busy prefix.
constexpr std::array<std::string_view, 7> kStatusPrefixes = {
    "Command Out :",      "Command In :", "Command Header :", "Command Sequence :",
    "Command Response :", "Command OK:",  "device busy: ",
};

// Steps 1-9 are the first-generation codes, 10-12 the version mismatches and 13-23 the
// second-generation codes 0x20-0x2A.
constexpr std::array<std::string_view, 24> kStepTexts = {
    "Dummy",
    "Get Firmware Version (0x01)",
    "Compare ISP Password (0x02)",
    "Set Encryption Algorithm (0x03)",
    "Enable Erase (0x04)",
    "Enable Program (0x05)",
    "Get Check Sum (0x06)",
    "Return User Mode (0x07)",
    "Set Code Option (0x08)",
    "Get Code Option (0x09)",
    "FW Version is not for this chip. ",
    "This FW Version. is not supported. ",
    "FW Version in NVF does not match that of USB Device. ",
    "Enter ISP Mode (0x20) ",
    "Get Firmware Version (0x21)",
    "Compare ISP Password (0x22)",
    "Set Encryption Algorithm (0x23)",
    "Enable Erase (0x24)",
    "Enable Program (0x25)",
    "Get Check Sum (0x26)",
    "Return User Mode (0x27)",
    "Set Code Option (0x28)",
    "Get Code Option (0x29)",
    "Enable Check Data (0x2A)",
};

}  // namespace

std::string_view StatusPrefix(int status) {
  if (status < 0 || status >= static_cast<int>(kStatusPrefixes.size())) return {};
  return kStatusPrefixes[static_cast<std::size_t>(status)];
}

std::string_view StepText(int step) {
  if (step < 0 || step >= static_cast<int>(kStepTexts.size())) return {};
  return kStepTexts[static_cast<std::size_t>(step)];
}

// Example: status 1 with step 6 logs "Command In :Get Check Sum (0x06) Failed!!". An empty log
// callback still gives false.
bool ReportStep(int status, int step, const AddLog& log) {
  if (status == RETURN_OK) return true;
  std::string line(StatusPrefix(status));
  line += StepText(step);
  line += " Failed!!";
  if (log) log(line);
  return false;
}

}  // namespace nvkit::usbwriter::protocol
