/*
 * Turns per-device outcomes into a headline that counts successes, failures and unstarted devices,
 * and one titled state line per outcome, kept in input order.
 */
#include "usbwriter/workflow/run_summary.h"

#include <fmt/format.h>

namespace nvkit::usbwriter::workflow {

namespace {

// "Not started" is checked first, so it wins even when success is also set.
std::string StateOf(const DeviceOutcome& outcome) {
  if (!outcome.started) return "not programmed: the run was stopped before it";
  if (outcome.success) return "programmed and verified";
  const std::string reason = outcome.reason.empty() ? "no reason was reported" : outcome.reason;
  return "FAILED, not fully programmed: " + reason;
}

}  // namespace

std::string DeviceTitle(int device, const std::string& name) {
  // The number is one-based and padded to at least three digits: device 0 is "No. 001" and device
  // 999 is "No. 1000".
  std::string title = fmt::format("No. {:03d}", device + 1);
  if (!name.empty()) title += " (" + name + ")";
  return title;
}

RunSummary SummarizeRun(const std::vector<DeviceOutcome>& outcomes) {
  int succeeded = 0;
  int failed = 0;
  int skipped = 0;
  RunSummary summary;
  for (const DeviceOutcome& outcome : outcomes) {
    if (!outcome.started) {
      ++skipped;
    } else if (outcome.success) {
      ++succeeded;
    } else {
      ++failed;
    }
    summary.deviceLines.push_back(DeviceTitle(outcome.device, outcome.name) + ": " +
                                  StateOf(outcome));
  }
  // The total counts every outcome, so 2 successes and 1 failure read "2 of 3 programmed and
  // verified, 1 failed"; an empty list gives "0 of 0 programmed and verified" and no device lines.
  summary.headline = fmt::format("{} of {} programmed and verified", succeeded, outcomes.size());
  if (failed > 0) summary.headline += fmt::format(", {} failed", failed);
  if (skipped > 0) summary.headline += fmt::format(", {} not started (stopped)", skipped);
  return summary;
}

}  // namespace nvkit::usbwriter::workflow
