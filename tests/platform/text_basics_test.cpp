/*
 * Checks LeadingInteger. Leading blanks and one sign are accepted, and parsing stops at the first
 * non-digit. Values beyond int range clamp to the int maximum or minimum.
 */
#include "platform/text_basics.h"

#include <gtest/gtest.h>

namespace nvkit::platform {
namespace {

TEST(LeadingInteger, ReadsTheLeadingNumberAsAtoiDoesButClamped) {
  EXPECT_EQ(LeadingInteger("12,x"), 12);
  EXPECT_EQ(LeadingInteger("x"), 0);
  EXPECT_EQ(LeadingInteger(""), 0);
  EXPECT_EQ(LeadingInteger(" \t-3"), -3);
  EXPECT_EQ(LeadingInteger("+7"), 7);
  // A blank between the sign and the digits ends the number before any digit, so "- 7" reads 0.
  EXPECT_EQ(LeadingInteger("- 7"), 0);
  EXPECT_EQ(LeadingInteger("99999999999999999999"), 2147483647);
  EXPECT_EQ(LeadingInteger("-99999999999999999999"), -2147483647 - 1);
}

}  // namespace
}  // namespace nvkit::platform
