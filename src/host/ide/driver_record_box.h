// The message boxes a driver shows, as nvdebug puts them on a terminal. The driver's own record
// of a failure (the function chain "SWD_WriteARMMem->New_MemOpt_WriteMemData failed.", the link
// detail "Address 0x00000000: … adapter status 0", "Internal DLL Error") is for --verbose: by
// default it is kept back and summed up in one line in the user's words when the command fails.
// Every other box (questions, the driver's messages to the user) is shown as before.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_box.h"

namespace nvkit::host {

// Whether a box's text is the driver's internal record of a failure.
bool IsDriverRecord(std::string_view text);

// One line for the user: what the record says failed, where, and what to do; "" for no record.
std::string RecordSummary(const std::vector<std::string>& records);

class DriverRecordBox final : public platform::MessageBoxSink {
 public:
  DriverRecordBox(platform::ConsoleMessageBox::Policy policy, bool verbose)
      : console_(policy), verbose_(verbose) {}
  int Show(std::string_view text, std::string_view caption, uint32_t style) override;
  // The records kept back so far.
  std::vector<std::string> Records() const;
  // Whether any box so far, shown or kept back, contained `part`.
  bool Said(std::string_view part) const;

 private:
  platform::ConsoleMessageBox console_;
  bool verbose_;
  mutable std::mutex mutex_;
  std::vector<std::string> records_;
  std::vector<std::string> texts_;
};

}  // namespace nvkit::host
