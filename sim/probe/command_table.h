// The Cortex-M command set: each code with its name and handler.
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/probe/command_context.h"

namespace nvkit::sim::probe {

struct CommandEntry {
  uint16_t code;
  std::string_view name;
  CommandHandler handler;
};

// The entry for `code`, or null for a code the firmware does not know.
const CommandEntry* FindCommand(uint16_t code);

}  // namespace nvkit::sim::probe
