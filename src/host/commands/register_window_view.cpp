/*
 * Formats the driver's register window as text and carries out single-item edits. Names and value
 * texts are fixed-size char arrays, read up to their first NUL or their full size. Items are
 * matched by name, ignoring case, and a parenthesised alias also matches. Any item accepts an
 * integer, and only float items accept a decimal fraction. An edit parses the value, asks the
 * driver to change it, then refreshes, so the printed line shows what the driver now holds.
 */
#include "commands/register_window_view.h"

#include <fmt/format.h>
#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "commands/number_argument.h"

namespace nvkit::host {
namespace {

// Item numbers in this range also accept a decimal fraction as their value.
constexpr uint16_t kFloatItemFirst = 0x60;
constexpr uint16_t kFloatItemLast = 0x7F;

std::string_view NameOf(const AgRegisterItem& item) {
  // strnlen stops at the array's end, so a name that fills the array without a NUL is still
  // bounded.
  return std::string_view(item.name, strnlen(item.name, sizeof(item.name)));
}

std::string_view TextOf(const AgRegisterItem& item) {
  return std::string_view(item.text, strnlen(item.text, sizeof(item.text)));
}

// Fields of xPSR (0x101-0x10F) and FPSCR (0x801-0x80F) sit below their register.
int LevelOf(const AgRegisterItem& item) {
  // 0x105 has high byte 0x100 and low byte 0x05, so it is level 2; 0x100 itself has low byte 0 and
  // stays at level 1 as the register's own line.
  const unsigned high = item.number & 0xFF00u;
  return (high == 0x100 || high == 0x800) && (item.number & 0xFFu) != 0 ? 2 : 1;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "R13 (SP)" answers to "R13 (SP)", "R13" and "SP".
bool Answers(std::string_view itemName, std::string_view name) {
  // Nameless items never match, so an empty name typed by the user finds nothing.
  if (itemName.empty()) return false;
  if (SameName(itemName, name)) return true;
  const std::size_t open = itemName.find(" (");
  if (open == std::string_view::npos || itemName.back() != ')') return false;
  // For "R13 (SP)": open is 3, the first part is "R13", and substr(5, 8-3-3) gives "SP".
  return SameName(itemName.substr(0, open), name) ||
         SameName(itemName.substr(open + 2, itemName.size() - open - 3), name);
}

std::optional<double> ParseDecimal(std::string_view text) {
  const std::string copy(text);
  // strtod would skip leading blanks; this check refuses " 1.5".
  if (copy.empty() || std::isspace(static_cast<unsigned char>(copy[0]))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  // errno catches overflow such as "1e999"; the end check refuses trailing text such as "1.5x";
  // isfinite refuses the "inf" and "nan" that strtod accepts.
  if (errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The driver's refresh of every value text; false (and said) when it could not read.
bool Refresh(IdeSession& session) {
  // Zero from the driver means the refresh succeeded.
  if (session.RefreshRegisterWindow() == 0) return true;
  fmt::print(stderr, "nvdebug: the driver could not read the registers\n");
  return false;
}

}  // namespace

std::string RegisterItemLine(const AgRegisterItem& item) {
  // "{:{}}" pads an empty string to 2*level characters, giving two blanks for an item and four for
  // a field; the name is then left-aligned in 12 columns.
  return fmt::format("{:{}}{:<12}{}\n", "", 2 * LevelOf(item), NameOf(item), TextOf(item));
}

std::string RegisterWindowLines(const AgRegisterWindow& window) {
  std::string text;
  for (uint32_t g = 0; g < window.groupCount; ++g) {
    const AgRegisterGroup& group = window.groups[g];
    text += fmt::format("{}\n", group.name != nullptr ? group.name : "");
    for (uint32_t n = 0; n < window.itemCount; ++n) {
      const AgRegisterItem& item = window.items[n];
      // Items are scanned once per group, so an item whose group is not below groupCount is never
      // printed.
      if (item.group == g && !NameOf(item).empty()) text += RegisterItemLine(item);
    }
  }
  return text;
}

AgRegisterItem* FindRegisterItem(AgRegisterWindow& window, std::string_view name) {
  for (uint32_t n = 0; n < window.itemCount; ++n) {
    // The first item in table order that answers wins.
    if (Answers(NameOf(window.items[n]), name)) return &window.items[n];
  }
  return nullptr;
}

std::optional<AgValue> ParseItemValue(const AgRegisterItem& item, std::string_view text) {
  AgValue value{};
  // The integer form is tried first even for a float item, so "1" sets the bits to 1 rather than
  // the value 1.0; "0x3F800000" passes those bits as they are.
  if (const auto number = ParseNumber(text)) {
    value.u64 = *number;
    return value;
  }
  // Items outside the float range refuse fractions such as "1.5".
  if (item.number < kFloatItemFirst || item.number > kFloatItemLast) return std::nullopt;
  const auto decimal = ParseDecimal(text);
  if (!decimal) return std::nullopt;
  value.f64 = *decimal;
  return value;
}

int PrintRegisterWindow(IdeSession& session) {
  AgRegisterWindow* window = session.RegisterWindow();
  if (window == nullptr) {
    fmt::print(stderr, "nvdebug: the driver described no register window\n");
    return 1;
  }
  // Refreshes before printing, so the value texts are current.
  if (!Refresh(session)) return 1;
  fmt::print("{}", RegisterWindowLines(*window));
  return 0;
}

int EditRegisterItem(IdeSession& session, std::string_view name, std::string_view text) {
  AgRegisterWindow* window = session.RegisterWindow();
  AgRegisterItem* item = window != nullptr ? FindRegisterItem(*window, name) : nullptr;
  if (item == nullptr) {
    fmt::print(stderr, "nvdebug: the register window has no item '{}' (see nvdebug regwin)\n",
               name);
    return 1;
  }
  const std::optional<AgValue> value = ParseItemValue(*item, text);
  if (!value) {
    fmt::print(stderr, "nvdebug: '{}' is not a value for {}\n", text, NameOf(*item));
    return 1;
  }
  // A read-only item is refused without asking the driver; anything other than exactly 1 from the
  // driver counts as a refusal.
  if (item->isEditable == 0 || session.ChangeRegisterItem(*item, *value) != 1) {
    fmt::print(stderr, "nvdebug: the driver refused the edit of {}\n", NameOf(*item));
    return 1;
  }
  // item points into the window, so after the refresh its line shows the driver's new text.
  if (!Refresh(session)) return 1;
  fmt::print("{}", RegisterItemLine(*item));
  return 0;
}

}  // namespace nvkit::host
