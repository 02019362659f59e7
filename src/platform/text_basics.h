// Small text helpers shared by the stand-ins and the programs: blank trimming, case-blind
// comparison, reading a leading number and hexadecimal digits.
#pragma once

#include <string_view>

namespace nvkit::platform {

// Space, tab, CR, LF, vertical tab and form feed.
bool IsBlank(char c);
// `text` without blanks at either end.
std::string_view TrimBlanks(std::string_view text);
// ASCII comparison without regard to case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix);
// The leading decimal number of `text` after blanks, with an optional sign, as atoi reads it but
// clamped to int instead of overflowing; 0 when there is none.
int LeadingInteger(std::string_view text);
// 0 to 15 for a hexadecimal digit of either case, -1 for anything else.
int HexDigitValue(char c);

}  // namespace nvkit::platform
