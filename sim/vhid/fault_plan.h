// Fault injection for the virtual HID bus: which report of which device goes wrong, and how.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nvkit::sim {

enum class ReportKind : uint8_t {
  Output,      // host -> device interrupt report
  Input,       // device -> host interrupt report
  SetFeature,  // host -> device feature report
  GetFeature,  // device -> host feature report
};

enum class FaultAction : uint8_t {
  Drop,           // lost on the wire: the sender sees success, the receiver nothing
  Delay,          // delivered `delayMs` late
  Corrupt,        // delivered with its payload bytes inverted (the report-ID byte is kept)
  Refuse,         // the transfer fails: the host's write or feature call reports failure
                  // (an input report is then simply lost)
  StopAnswering,  // from this report on the device hears and answers nothing until reset by
                  // ClearFaults; feature requests get no reply (the host's call times out)
  Disconnect,     // the report is lost, every client connection of the device is closed and
                  // the device is reset; it stays listed, so it can be opened again
};

struct FaultRule {
  std::string devicePath;  // empty: any device
  ReportKind kind = ReportKind::Output;
  uint32_t nth = 1;        // 1-based count of matching reports after the rule is armed
  FaultAction action = FaultAction::Drop;
  uint32_t delayMs = 0;    // for Delay
  // Empty: every report of `kind` counts. Else only output reports whose payload (after the
  // report ID) starts with these bytes count, and input reports the device sent while handling
  // such a report (its reply): a fault aimed at one command.
  std::vector<uint8_t> requestPrefix;
};

using FaultPlan = std::vector<FaultRule>;

}  // namespace nvkit::sim
