/*
 * Turns a command-line fault rule into a FaultRule. An optional @CODE suffix is cut off first and
 * becomes the request prefix. The rest is split on colons into kind, count, action and, for delay
 * only, milliseconds. Each piece has its own parser that returns nothing on bad text, and every
 * failure produces one message quoting the whole rule.
 */
#include "sim/nvsim/fault_rule_text.h"

#include <fmt/format.h>

#include <charconv>
#include <utility>
#include <vector>

namespace nvkit::sim::nvsim {

namespace {

// Always yields at least one part: "" gives one empty part and "a::b" gives "a", "", "b".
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
  // The whole text must be consumed, so "3x", "" and a leading sign are refused, as is a value too
  // large for 32 bits.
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

// "0x800A" or "800A": the command code, sent little-endian at the start of the request.
std::optional<std::vector<uint8_t>> ParseCommandCode(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  uint32_t code = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code, 16);
  // The empty check catches a bare "0x"; codes above 0xFFFF are refused because the code is sent
  // as two bytes, e.g. 0x800A becomes {0x0A, 0x80}.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || code > 0xFFFF) {
    return std::nullopt;
  }
  return std::vector<uint8_t>{static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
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
  const std::string_view whole = text;
  const std::size_t at = text.find('@');
  // Without '@' the prefix is present but empty, so it passes the check below; with '@' a bad code
  // leaves it empty-handed and fails the rule.
  std::optional<std::vector<uint8_t>> command = std::vector<uint8_t>{};
  if (at != std::string_view::npos) {
    command = ParseCommandCode(text.substr(at + 1));
    text = text.substr(0, at);
  }
  const std::vector<std::string_view> parts = SplitColons(text);
  FaultRule rule;
  // Every lookup is guarded by the size check, so indexing parts stays in range.
  const auto kind = parts.size() >= 3 ? ParseKind(parts[0]) : std::nullopt;
  const auto nth = parts.size() >= 3 ? ParseCount(parts[1]) : std::nullopt;
  const auto action = parts.size() >= 3 ? ParseAction(parts[2]) : std::nullopt;
  const bool isDelay = action == FaultAction::Delay;
  // Actions other than delay get 0 ms; a delay without its fourth part fails the count check
  // below.
  const auto delay =
      isDelay && parts.size() == 4 ? ParseCount(parts[3]) : std::optional<uint32_t>{0};
  // An N of 0 is refused because reports are counted from 1.
  if (!kind || !nth || *nth == 0 || !action || !delay || !command ||
      parts.size() != (isDelay ? 4u : 3u)) {
    error = fmt::format(
        "bad fault rule '{}': expected KIND:N:ACTION[:MS][@CODE], e.g. output:3:drop, "
        "input:2:delay:300 or output:1:refuse@0x800A",
        whole);
    return std::nullopt;
  }
  rule.kind = *kind;
  rule.nth = *nth;
  rule.action = *action;
  rule.delayMs = *delay;
  rule.requestPrefix = std::move(*command);
  return rule;
}

}  // namespace nvkit::sim::nvsim
