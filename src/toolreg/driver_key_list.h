// The text rules of a registration: finding the key of an existing registration in the file's
// text, and placing a driver key into a CPUDLL1 list such as "CPU.DLL(TDRV0,TDRV1,TDRV9)".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nvkit::toolreg {

struct DriverKey {
  std::string key;   // e.g. "TDRV5"
  long long number;  // e.g. 5
};

// The key in front of the first search text that has one: the text from the last 'T' before it
// (all the text before it when there is no 'T'). An occurrence has no key when that 'T' is not
// followed by 'D' or the key would reach across a line end (it is then no key of the line that
// holds the registration). Nothing when no occurrence has a key.
std::optional<DriverKey> FindRegisteredKey(std::string_view fileText);

// A CPUDLL1 value cut at its last ')': the list before it and the tail from it on. Without a ')'
// the list is empty and the tail is the whole value.
struct ListParts {
  std::string list;
  std::string tail;
};
ListParts SplitAtLastCloseParen(std::string_view value);

// The value with TDRV`number` placed after the last entry whose number is at most `number`;
// nothing when no such entry exists (the key would have to come first) or the list holds no entry.
std::optional<std::string> InsertDriverKey(long long number, std::string_view list,
                                           std::string_view tail);

// The last entry of a list part: the text after its last ',' or, with a single entry, after '('.
std::string LastListEntry(std::string_view list);

// "TDRV" followed by the number.
std::string DriverKeyName(long long number);

}  // namespace nvkit::toolreg
