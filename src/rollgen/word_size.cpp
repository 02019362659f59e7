/*
 * Picks a chip's ROM word size from a case-blind prefix of its name and gives the number of bytes
 * in such a word.
 */
#include "rollgen/word_size.h"

#include "platform/text_basics.h"

namespace nvkit::rollgen {

namespace {
// Checks the length first: "QT" against "QTX" is false.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         platform::EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}
}  // namespace

WordSize WordSizeOfChip(std::string_view chipName) {
  if (StartsWithIgnoreCase(chipName, "NVQ8") || StartsWithIgnoreCase(chipName, "QTX")) {
    return WordSize::EightBit;
  }
  return WordSize::ThirtyTwoBit;
}

std::size_t BytesPerWord(WordSize size) {
  return size == WordSize::EightBit ? 1 : 4;
}

}  // namespace nvkit::rollgen
