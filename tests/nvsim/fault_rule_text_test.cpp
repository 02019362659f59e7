/*
 * Checks the text form of simulator fault rules, kind:nth:action with a delay for delay actions
 * and an optional @ command code, across every kind and action, targeted codes, and malformed
 * texts that must fail with an error message.
 */
#include "sim/nvsim/fault_rule_text.h"

#include <gtest/gtest.h>

namespace nvkit::sim::nvsim {
namespace {

TEST(FaultRuleText, ParsesEveryKindAndAction) {
  const struct {
    const char* text;
    ReportKind kind;
    uint32_t nth;
    FaultAction action;
    uint32_t delayMs;
  } cases[] = {{"output:3:drop", ReportKind::Output, 3, FaultAction::Drop, 0},
               {"input:2:delay:300", ReportKind::Input, 2, FaultAction::Delay, 300},
               {"set-feature:1:corrupt", ReportKind::SetFeature, 1, FaultAction::Corrupt, 0},
               {"get-feature:9:refuse", ReportKind::GetFeature, 9, FaultAction::Refuse, 0},
               {"output:5:stop", ReportKind::Output, 5, FaultAction::StopAnswering, 0},
               {"output:10:disconnect", ReportKind::Output, 10, FaultAction::Disconnect, 0}};
  for (const auto& c : cases) {
    std::string error;
    auto rule = ParseFaultRule(c.text, error);
    ASSERT_TRUE(rule.has_value()) << c.text << ": " << error;
    EXPECT_EQ(rule->kind, c.kind) << c.text;
    EXPECT_EQ(rule->nth, c.nth) << c.text;
    EXPECT_EQ(rule->action, c.action) << c.text;
    EXPECT_EQ(rule->delayMs, c.delayMs) << c.text;
    EXPECT_TRUE(rule->devicePath.empty()) << c.text;
    EXPECT_TRUE(rule->requestPrefix.empty()) << c.text;
  }
}

// The code after @ becomes a two-byte prefix, low byte first, so 0x800A gives 0A 80; the 0x is
// optional, and the @ comes after the delay.
TEST(FaultRuleText, AimsAtOneCommandByItsCode) {
  const struct {
    const char* text;
    std::vector<uint8_t> prefix;
    uint32_t delayMs;
  } cases[] = {{"output:1:refuse@0x800A", {0x0A, 0x80}, 0},
               {"input:2:delay:300@000D", {0x0D, 0x00}, 300}};
  for (const auto& c : cases) {
    std::string error;
    auto rule = ParseFaultRule(c.text, error);
    ASSERT_TRUE(rule.has_value()) << c.text << ": " << error;
    EXPECT_EQ(rule->requestPrefix, c.prefix) << c.text;
    EXPECT_EQ(rule->delayMs, c.delayMs) << c.text;
  }
}

TEST(FaultRuleText, RefusesMalformedRules) {
  // Rejected: missing fields, nth 0, negative or not a number, unknown kinds or actions, a delay
  // that is missing or not a number, a field after drop, an empty or over-0xFFFF code, and @
  // before the action.
  for (const char* text :
       {"", "output", "output:3", "output:0:drop", "output:x:drop", "sideways:1:drop",
        "output:1:explode", "input:1:delay", "input:1:delay:soon", "output:1:drop:5",
        "output:-1:drop", "output:1:refuse@", "output:1:refuse@0x10000", "output:1:refuse@go",
        "output:1@0x800A:refuse"}) {
    std::string error;
    EXPECT_FALSE(ParseFaultRule(text, error).has_value()) << text;
    // Every failure explains itself with text that contains "bad fault rule".
    EXPECT_NE(error.find("bad fault rule"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace nvkit::sim::nvsim
