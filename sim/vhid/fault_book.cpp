#include "sim/vhid/fault_book.h"

namespace nvkit::sim {

void FaultBook::Arm(const FaultRule& rule) {
  std::lock_guard lock(mutex_);
  armed_.push_back({rule, 0});
}

void FaultBook::Clear() {
  std::lock_guard lock(mutex_);
  armed_.clear();
}

std::optional<FaultRule> FaultBook::Take(const std::string& devicePath, ReportKind kind) {
  std::lock_guard lock(mutex_);
  std::optional<FaultRule> fired;
  for (auto it = armed_.begin(); it != armed_.end();) {
    const bool matches = it->rule.kind == kind &&
                         (it->rule.devicePath.empty() || it->rule.devicePath == devicePath);
    if (matches && ++it->seen >= it->rule.nth && !fired) {
      fired = it->rule;
      it = armed_.erase(it);
      continue;
    }
    ++it;
  }
  return fired;
}

}  // namespace nvkit::sim
