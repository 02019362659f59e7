/*
 * Maps the mode word to its fill byte and extra output by a case-blind scan of a fixed table,
 * returning the first match.
 */
#include "rollgen/mode.h"

#include <array>

#include "platform/text_basics.h"

namespace nvkit::rollgen {

namespace {

struct ModeWord {
  std::string_view word;
  Mode mode;
};

// The empty entry stands for the omitted mode, so only an empty word matches it.
constexpr std::array<ModeWord, 7> kModeWords{{
    {"", {0xFF, Extra::None}},
    {"0", {0x00, Extra::None}},
    {"F", {0xFF, Extra::None}},
    {"0RC", {0x00, Extra::RollingCode}},
    {"FRC", {0xFF, Extra::RollingCode}},
    {"0RW", {0x00, Extra::TextImages}},
    {"FRW", {0xFF, Extra::TextImages}},
}};

}  // namespace

std::optional<Mode> ParseMode(std::string_view word) {
  for (const ModeWord& known : kModeWords) {
    if (platform::EqualsIgnoreCase(word, known.word)) return known.mode;
  }
  return std::nullopt;
}

}  // namespace nvkit::rollgen
