// Number-entry fields of the setup pages: what a typed text means, how a kept value is shown,
// and what happens to a text that is not a number. Plain rules; the edit widget only applies them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nvkit::dialogs {

inline constexpr const char* kInvalidNumberCaption = "Invalid number";
inline constexpr const char* kInvalidNumberText =
    "You have entered an invalid number!\nThe previous value will be restored.\nExamples:\n"
    "0x1234ABCD   hex number\n1234ABCDH     hex number\n27021974        decimal number\n"
    "1234567O        octal number\n10101010B       binary number\n";
// Only this many characters of a field are read.
inline constexpr std::size_t kNumberFieldLength = 15;

// The number `text` holds, blanks around it allowed: "0x" hexadecimal, the suffixes H, O and B
// hexadecimal, octal and binary, a leading 0 octal, else decimal. Nothing when any character
// does not fit or the value needs more than 32 bits.
std::optional<uint32_t> ReadNumberText(std::string_view text);

enum class NumberFieldKind { kHex16, kHex32 };

// "0x%04X" (low 16 bits) or "0x%08X".
std::string FormatNumberField(NumberFieldKind kind, uint32_t value);

struct NumberEntry {
  bool accepted = false;
  uint32_t value = 0;  // the new value, or `previous` when refused
  std::string text;    // what the field shows afterwards
};

// A field of `kind` that held `previous` and now holds `input`; a value wider than the field is
// refused like any other invalid text.
NumberEntry EnterNumber(NumberFieldKind kind, std::string_view input, uint32_t previous);

}  // namespace nvkit::dialogs
