// Edits of register-window items: the new value applied to the display copy, and which registers
// the write back to the target covers.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <optional>

#include "regwin/register_values.h"

namespace nvkit::nvprobe {

struct RegisterEdit {
  bool fpuBlock;  // the FPU block is written, else the core block
  uint64_t mask;  // register-write mask
};

// Applies the edit to the copy; nothing (and the copy untouched) for an item that takes no edit.
// Integer items take value.u32; float items take value.f64, or value.u32's bits when the double's
// magnitude is below 1e-50.
std::optional<RegisterEdit> ApplyEdit(uint16_t number, const AgValue& value, DisplayCopy& copy);

}  // namespace nvkit::nvprobe
