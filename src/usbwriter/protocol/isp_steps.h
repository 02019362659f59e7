// The ISP protocol's status codes and how a command's status becomes a line in the tool's log.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace nvkit::usbwriter::protocol {

// Status codes every ISP command returns.
enum IspStatus : int {
  RETURN_OUT_FAILED = 0,       // the request report cannot be sent
  RETURN_IN_FAILED = 1,        // the reply report cannot be read
  RETURN_HEADER_FAILED = 2,    // reply bytes 0-3 differ from the request's
  RETURN_SEQUENCE_FAILED = 3,  // never produced
  RETURN_ACK_FAILED = 4,       // the status word is not the acknowledge pattern
  RETURN_OK = 5,
  RETURN_BUSY = 6,  // the device still answered busy when the wait's bound was reached
};

// Appends one line to the tool's log list.
using AddLog = std::function<void(const std::string& line)>;

// "Command Out :" ... "Command OK:", "device busy: "; the status prefix of a log line.
std::string_view StatusPrefix(int status);
// The text of step 0..23 ("Dummy", "Get Firmware Version (0x01)", ...); empty past the table.
std::string_view StepText(int step);
// Status 5: nothing logged, true. Otherwise logs prefix, step text and " Failed!!"; false.
bool ReportStep(int status, int step, const AddLog& log);

}  // namespace nvkit::usbwriter::protocol
