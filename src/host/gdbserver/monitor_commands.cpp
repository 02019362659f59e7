/*
 * Runs GDB's monitor commands by splitting the typed text into whitespace-separated words and
 * accepting only a single word naming reset, halt, flash-info or help. Anything else, including a
 * known word followed by more words, is refused and answered with the help text. Reset and halt
 * both report the PC read through the session. Halt makes no call beyond that read, since the
 * target is halted whenever GDB can ask. Flash-info lists each flash region.
 */
#include "gdbserver/monitor_commands.h"

#include <fmt/format.h>

#include <sstream>
#include <vector>

#include "commands/core_register_names.h"

namespace nvkit::host::gdb {
namespace {

constexpr const char* kHelp =
    "monitor reset       reset the target and halt it at the reset vector\n"
    "monitor halt        halt the target (it is halted whenever GDB can ask)\n"
    "monitor flash-info  the flash the server programs: ranges and sector sizes\n";

// When the PC read fails, the text says "at an unknown PC", so reset and halt still report
// success.
std::string PcText(IdeSession& session) {
  uint32_t pc = 0;
  if (!session.ReadRegister(FindCoreRegister("PC")->index, pc)) return "at an unknown PC";
  return fmt::format("at 0x{:08X}", pc);
}

MonitorResult Reset(IdeSession& session) {
  if (session.Reset() != 0) return {false, "The reset failed.\n"};
  return {true, fmt::format("Target reset and halted {}.\n", PcText(session))};
}

// The end address is computed in 64 bits so that a region reaching the top of the address space
// does not wrap. For example, start 0x08000000, length 0x10000 and blockSize 0x800 print
// 0x08000000-0x0800FFFF: 32 sectors of 2048 bytes.
MonitorResult FlashInfo(std::span<const FlashBlocks> flash) {
  if (flash.empty()) return {true, "No flash: the options name no usable flash algorithm.\n"};
  std::string text;
  for (const FlashBlocks& region : flash) {
    text += fmt::format("Flash 0x{:08X}-0x{:08X}: {} sectors of {} bytes, erased value 0x{:02X}\n",
                        region.start, uint64_t{region.start} + region.length - 1,
                        region.length / region.blockSize, region.blockSize, region.erasedValue);
  }
  return {true, text};
}

}  // namespace

MonitorResult RunMonitorCommand(IdeSession& session, std::span<const FlashBlocks> flash,
                                const std::string& command) {
  // Splitting on whitespace lets "  reset " match reset, while "reset now" has two words and falls
  // through to the unknown case.
  std::istringstream stream(command);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  if (words.size() == 1 && words[0] == "reset") return Reset(session);
  if (words.size() == 1 && words[0] == "halt") {
    return {true, fmt::format("Target halted {}.\n", PcText(session))};
  }
  if (words.size() == 1 && words[0] == "flash-info") return FlashInfo(flash);
  if (words.size() == 1 && words[0] == "help") return {true, kHelp};
  // The message echoes the command as typed, not the split words.
  return {false,
          fmt::format("Unknown monitor command '{}'. The commands are:\n{}", command, kHelp)};
}

}  // namespace nvkit::host::gdb
