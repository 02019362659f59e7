#include "sim/nvsim/fault_rule_text.h"

#include <fmt/format.h>

#include <charconv>
#include <vector>

namespace nvkit::sim::nvsim {

namespace {

std::vector<std::string_view> SplitColons(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t colon = text.find(':'); colon != std::string_view::npos;
       colon = text.find(':', start)) {
    parts.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::optional<uint32_t> ParseCount(std::string_view text) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<ReportKind> ParseKind(std::string_view text) {
  if (text == "output") return ReportKind::Output;
  if (text == "input") return ReportKind::Input;
  if (text == "set-feature") return ReportKind::SetFeature;
  if (text == "get-feature") return ReportKind::GetFeature;
  return std::nullopt;
}

std::optional<FaultAction> ParseAction(std::string_view text) {
  if (text == "drop") return FaultAction::Drop;
  if (text == "delay") return FaultAction::Delay;
  if (text == "corrupt") return FaultAction::Corrupt;
  if (text == "refuse") return FaultAction::Refuse;
  if (text == "stop") return FaultAction::StopAnswering;
  if (text == "disconnect") return FaultAction::Disconnect;
  return std::nullopt;
}

}  // namespace

std::optional<FaultRule> ParseFaultRule(std::string_view text, std::string& error) {
  const std::vector<std::string_view> parts = SplitColons(text);
  FaultRule rule;
  const auto kind = parts.size() >= 3 ? ParseKind(parts[0]) : std::nullopt;
  const auto nth = parts.size() >= 3 ? ParseCount(parts[1]) : std::nullopt;
  const auto action = parts.size() >= 3 ? ParseAction(parts[2]) : std::nullopt;
  const bool isDelay = action == FaultAction::Delay;
  const auto delay =
      isDelay && parts.size() == 4 ? ParseCount(parts[3]) : std::optional<uint32_t>{0};
  if (!kind || !nth || *nth == 0 || !action || !delay || parts.size() != (isDelay ? 4u : 3u)) {
    error = fmt::format(
        "bad fault rule '{}': expected KIND:N:ACTION[:MS], e.g. output:3:drop "
        "or input:2:delay:300",
        text);
    return std::nullopt;
  }
  rule.kind = *kind;
  rule.nth = *nth;
  rule.action = *action;
  rule.delayMs = *delay;
  return rule;
}

}  // namespace nvkit::sim::nvsim
