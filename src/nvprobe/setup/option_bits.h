// Check boxes and radio buttons of the setup pages each own bits of an options word.
#pragma once

#include <cstdint>

namespace nvkit::nvprobe {

// Sets or clears `bits` in an options word.
constexpr void SetBits(uint32_t& word, uint32_t bits, bool on) {
  word = on ? (word | bits) : (word & ~bits);
}

}  // namespace nvkit::nvprobe
