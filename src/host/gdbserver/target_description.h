// What GDB is told about the target: the registers (an M-profile target description in GDB's
// XML form, with the register numbers the g/p packets use) and the memory map (flash blocks
// with their erase sizes, the rest readable and writable).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/core_register_names.h"
#include "gdbserver/flash_blocks.h"

namespace nvkit::host::gdb {

// The core register behind a GDB register number; nothing for a number beyond the description.
std::optional<CoreRegisterName> RegisterOfNumber(uint32_t number);
// How many registers the g packet carries.
uint32_t RegisterCount();
// The target description document.
std::string TargetDescriptionXml();

// The memory map document: the flash regions as given (sorted, not overlapping), every gap
// between them as RAM so that peripherals and the system space stay reachable.
std::string MemoryMapXml(std::span<const FlashBlocks> flash);

// The window of a qXfer read: "m" and the part when more follows, "l" and the part at the end.
std::string XferWindow(const std::string& document, uint32_t offset, uint32_t length);

}  // namespace nvkit::host::gdb
