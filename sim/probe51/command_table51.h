// The 8051 command set: each code with its name and handler.
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/probe51/command_context51.h"

namespace nvkit::sim::probe51 {

struct Command51Entry {
  uint16_t code;
  std::string_view name;
  Command51Handler handler;
};

// The entry for `code` behind the 0x1F 0x73 prefix, or null for a code the firmware does not
// know.
const Command51Entry* FindCommand(uint16_t code);

}  // namespace nvkit::sim::probe51
