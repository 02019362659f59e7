// The boot firmware's command set: each code, the forms that know it, its name and handler.
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/isp/command_context.h"

namespace nvkit::sim::isp {

// The command form a chip's boot firmware speaks.
enum class CommandForm : uint8_t {
  kFirstGeneration,   // 8-byte commands 0x01-0x09, reply read after a fixed wait
  kSecondGeneration,  // 8-byte commands 0x20-0x2A, reply by polling
  kWide,              // the 64-byte form of the 32-bit types
};

CommandForm FormOf(int chipType);

struct CommandEntry {
  uint8_t code;
  CommandForm form;
  std::string_view name;
  CommandHandler handler;
};

// The entry for `code` in `form`, or null for a code that form does not know.
const CommandEntry* FindCommand(CommandForm form, uint8_t code);

}  // namespace nvkit::sim::isp
