// The armed faults of a virtual HID bus: counts matching reports and says when a rule fires.
#pragma once

#include "sim/vhid/fault_plan.h"

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nvkit::sim {

class FaultBook {
 public:
  void Arm(const FaultRule& rule);
  void Clear();
  // Counts one report of `kind` on `devicePath` against every armed rule that matches; returns
  // the first rule whose count this report reaches and disarms it. `request` is the payload of
  // the output report itself, or of the one an input report answers (empty if none). Thread-safe.
  std::optional<FaultRule> Take(const std::string& devicePath, ReportKind kind,
                                std::span<const uint8_t> request = {});

 private:
  struct Armed {
    FaultRule rule;
    uint32_t seen = 0;
  };
  std::mutex mutex_;
  std::vector<Armed> armed_;
};

}  // namespace nvkit::sim
