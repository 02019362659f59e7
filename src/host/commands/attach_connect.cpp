/*
 * Builds the driver options text for attaching to a running core, and checks through the DHCSR
 * halt bit whether the core is halted before a register command runs.
 */
#include "commands/attach_connect.h"

#include <fmt/format.h>

#include <cstdlib>

#include "commands/host_command.h"

namespace nvkit::host {
namespace {

constexpr unsigned kDefaultDebugOptions = 0x4E;
constexpr unsigned kResetAfterConnect = 0x0008;
constexpr unsigned kConnectModeMask = 0x0C00;
constexpr unsigned kConnectModeAttach = 0x0C00;
constexpr uint32_t kDhcsr = 0xE000EDF0;
constexpr uint32_t kDhcsrSHalt = 1u << 17;

// The last "-O<decimal>" word of the text (the driver reads the last one).
unsigned DebugOptions(const std::string& text) {
  // Searches backwards from the last "-O", so the first match accepted is the last one in the
  // text; at position 0 the next position becomes npos, which ends the loop instead of wrapping
  // round.
  for (std::size_t at = text.rfind("-O"); at != std::string::npos;
       at = at == 0 ? std::string::npos : text.rfind("-O", at - 1)) {
    const char* digits = text.c_str() + at + 2;
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits, &end, 10);
    // A match needs digits after "-O" and must start the text or follow a blank, so "x-O5" is
    // passed over.
    if (end != digits && (at == 0 || text[at - 1] == ' ')) return static_cast<unsigned>(value);
  }
  return kDefaultDebugOptions;
}

}  // namespace

std::string AttachOptionsText(const std::string& base) {
  // Example: base "-O8" keeps 8 with the mode and reset bits cleared, giving 0, then ORs in
  // 0x0C00, so the result is "-O8 -O3072".
  const unsigned options =
      (DebugOptions(base) & ~(kConnectModeMask | kResetAfterConnect)) | kConnectModeAttach;
  return fmt::format("{}{}-O{}", base, base.empty() ? "" : " ", options);
}

std::optional<bool> CoreHalted(IdeSession& session) {
  uint8_t bytes[4] = {};
  AgMemRange range{kDhcsr, 0, 0, nullptr};
  if (session.AccessMemory(AG_MEM_READ, bytes, sizeof bytes, range) != AG_MEM_OK) {
    return std::nullopt;
  }
  // bytes[3] is widened before its shift so that its top bit never lands in a signed int.
  const uint32_t dhcsr = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
  return (dhcsr & kDhcsrSHalt) != 0;
}

bool RequireHalted(IdeSession& session, const char* command) {
  const std::optional<bool> halted = CoreHalted(session);
  // A DHCSR that cannot be read counts as halted, so the command goes ahead.
  if (halted.value_or(true)) return true;
  CommandFailed(fmt::format(
      "{}: the core is running (attached without halting it); registers can be read only when "
      "it is halted: use 'nvdebug session' and 'halt', or connect without --connect attach",
      command));
  return false;
}

}  // namespace nvkit::host
