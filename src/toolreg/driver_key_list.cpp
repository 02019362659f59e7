#include "toolreg/driver_key_list.h"

#include <fmt/format.h>

#include "platform/text_basics.h"
#include "toolreg/driver_registration.h"

namespace nvkit::toolreg {

namespace {
constexpr std::size_t kPrefixLength = sizeof(kDriverKeyPrefix) - 1;

// Text after the first four characters of a key ("TDRV12" -> "12"); "" for shorter text.
std::string_view AfterPrefix(std::string_view key) {
  return key.size() > kPrefixLength ? key.substr(kPrefixLength) : std::string_view();
}

// The key in front of the search text at `at`, if it is a TDRV key of that line.
std::optional<DriverKey> KeyInFrontOf(std::string_view fileText, std::size_t at) {
  const std::string_view before = fileText.substr(0, at);
  const std::size_t t = before.rfind('T');
  if (t != std::string_view::npos && fileText[t + 1] != 'D') return std::nullopt;
  const std::string_view key = t == std::string_view::npos ? before : before.substr(t);
  if (key.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  const long long number =
      t == std::string_view::npos ? 0 : platform::LeadingInteger(AfterPrefix(key));
  return DriverKey{std::string(key), number};
}
}  // namespace

std::optional<DriverKey> FindRegisteredKey(std::string_view fileText) {
  for (std::size_t at = fileText.find(kSearchText); at != std::string_view::npos;
       at = fileText.find(kSearchText, at + 1)) {
    if (auto key = KeyInFrontOf(fileText, at)) return key;
  }
  return std::nullopt;
}

ListParts SplitAtLastCloseParen(std::string_view value) {
  const std::size_t close = value.rfind(')');
  if (close == std::string_view::npos) return {"", std::string(value)};
  return {std::string(value.substr(0, close)), std::string(value.substr(close))};
}

std::optional<std::string> InsertDriverKey(long long number, std::string_view list,
                                           std::string_view tail) {
  std::string rest(tail);
  // Walk the entries from the last towards the first, moving each passed one into the tail.
  for (;;) {
    const std::size_t t = list.rfind('T');
    if (t == std::string_view::npos) return std::nullopt;
    const long long last = platform::LeadingInteger(AfterPrefix(list.substr(t)));
    if (number >= last) {
      return fmt::format("{},{}{}", list, DriverKeyName(number), rest);
    }
    const std::size_t comma = list.rfind(',');
    if (comma == std::string_view::npos) return std::nullopt;
    rest.insert(0, list.substr(comma));
    list = list.substr(0, comma);
  }
}

std::string LastListEntry(std::string_view list) {
  const std::size_t cut = list.find_last_of(",(");
  return std::string(cut == std::string_view::npos ? list : list.substr(cut + 1));
}

std::string DriverKeyName(long long number) {
  return fmt::format("{}{}", kDriverKeyPrefix, number);
}

}  // namespace nvkit::toolreg
