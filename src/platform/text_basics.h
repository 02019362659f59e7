// Small text helpers shared by the stand-ins: blank trimming and case-blind comparison.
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

}  // namespace nvkit::platform
