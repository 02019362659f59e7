/*
 * Checks the environment-number parser and the reply timeout built on it. A variable counts only
 * as a plain decimal within the given bounds. ReplyTimeoutMs then uses it in place of the caller's
 * default.
 */
#include "platform/reply_timeout.h"

#include <gtest/gtest.h>

#include "platform/environment_number.h"
#include "platform/scoped_environment.h"

namespace nvkit::platform {
namespace {

using nvkit::testing::ScopedEnvironment;

constexpr const char* kVariable = "NVKIT_TEST_ENVIRONMENT_NUMBER";

struct NumberCase {
  const char* name;
  const char* text;  // nullptr: unset
  std::optional<uint32_t> number;
};

class EnvironmentNumbers : public ::testing::TestWithParam<NumberCase> {};

// Only a plain decimal within the bounds counts; everything else leaves the caller's default.
TEST_P(EnvironmentNumbers, TakeOnlyAWholeNumberWithinTheBounds) {
  const ScopedEnvironment variable(kVariable, GetParam().text);
  // The bounds here are 1 to 600000 inclusive. A sign, a leading blank, a unit suffix, or a value
  // out of range or too large to parse all give nullopt.
  EXPECT_EQ(EnvironmentNumber(kVariable, 1, 600000), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EnvironmentNumbers,
    ::testing::Values(
        NumberCase{"Unset", nullptr, std::nullopt}, NumberCase{"Empty", "", std::nullopt},
        NumberCase{"Number", "250", 250u}, NumberCase{"Lowest", "1", 1u},
        NumberCase{"Highest", "600000", 600000u}, NumberCase{"BelowTheBounds", "0", std::nullopt},
        NumberCase{"AboveTheBounds", "600001", std::nullopt},
        NumberCase{"Negative", "-5", std::nullopt}, NumberCase{"Signed", "+5", std::nullopt},
        NumberCase{"Unit", "250ms", std::nullopt}, NumberCase{"Blank", " 250", std::nullopt},
        NumberCase{"TooLarge", "99999999999", std::nullopt}),
    [](const ::testing::TestParamInfo<NumberCase>& test) { return test.param.name; });

// A valid variable overrides whatever default is passed. An out-of-range value such as 0 is
// ignored, and the default 1000 comes back.
TEST(ReplyTimeout, IsTheVariablesWaitOrTheDefault) {
  {
    const ScopedEnvironment unset(kReplyTimeoutVariable, nullptr);
    EXPECT_EQ(ReplyTimeoutMs(2000), 2000u);
  }
  {
    const ScopedEnvironment set(kReplyTimeoutVariable, "300");
    EXPECT_EQ(ReplyTimeoutMs(2000), 300u);
    EXPECT_EQ(ReplyTimeoutMs(1000), 300u);
  }
  const ScopedEnvironment wrong(kReplyTimeoutVariable, "0");
  EXPECT_EQ(ReplyTimeoutMs(1000), 1000u);
}

}  // namespace
}  // namespace nvkit::platform
