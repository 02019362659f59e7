/*
 * Holds armed fault rules, each with its own count. Every Take counts the report against all
 * matching rules and hands back at most one rule that reached its nth match, removing that rule.
 */
#include "sim/vhid/fault_book.h"

#include <algorithm>

namespace nvkit::sim {
namespace {

bool AnswersRequest(const FaultRule& rule, std::span<const uint8_t> request) {
  const std::vector<uint8_t>& prefix = rule.requestPrefix;
  // An empty prefix matches any request; otherwise the request must be at least as long as the
  // prefix and start with it.
  return prefix.empty() || (request.size() >= prefix.size() &&
                            std::equal(prefix.begin(), prefix.end(), request.begin()));
}

}  // namespace

void FaultBook::Arm(const FaultRule& rule) {
  std::lock_guard lock(mutex_);
  armed_.push_back({rule, 0});
}

void FaultBook::Clear() {
  std::lock_guard lock(mutex_);
  armed_.clear();
}

std::optional<FaultRule> FaultBook::Take(const std::string& devicePath, ReportKind kind,
                                         std::span<const uint8_t> request) {
  std::lock_guard lock(mutex_);
  std::optional<FaultRule> fired;
  for (auto it = armed_.begin(); it != armed_.end();) {
    const bool matches = it->rule.kind == kind &&
                         (it->rule.devicePath.empty() || it->rule.devicePath == devicePath) &&
                         AnswersRequest(it->rule, request);
    // The count is bumped before the fired check, so rules passed over in the same call still
    // count this report; an nth of 0 or 1 fires on the first match.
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
