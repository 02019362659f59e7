// ROM word size of a chip family: the 8-bit parts store one byte per ROM word, the 32-bit parts
// four.
#pragma once

#include <cstddef>
#include <string_view>

namespace nvkit::rollgen {

enum class WordSize { EightBit, ThirtyTwoBit };

// 8-bit for names beginning with NVQ8 or QTX in any case; 32-bit for every other name.
WordSize WordSizeOfChip(std::string_view chipName);
std::size_t BytesPerWord(WordSize size);

}  // namespace nvkit::rollgen
