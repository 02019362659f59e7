// The armed faults of a virtual HID bus: counts matching reports and says when a rule fires.
#pragma once

#include "sim/vhid/fault_plan.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nvkit::sim {

class FaultBook {
 public:
  void Arm(const FaultRule& rule);
  void Clear();
  // Counts one report of `kind` on `devicePath` against every armed rule that matches; returns
  // the first rule whose count this report reaches and disarms it. Thread-safe.
  std::optional<FaultRule> Take(const std::string& devicePath, ReportKind kind);

 private:
  struct Armed {
    FaultRule rule;
    uint32_t seen = 0;
  };
  std::mutex mutex_;
  std::vector<Armed> armed_;
};

}  // namespace nvkit::sim
